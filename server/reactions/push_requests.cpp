/*
 * Delivers push requests stored in "notifications" and records how each one ended. Listeners on
 * the two waiting statuses feed onRequests, which starts one deliver per id and uses busy_ to keep
 * a second from running beside it. deliver reads the request again, checks its age, its device and
 * its destination, then sends through push_ and writes the final status. When claiming is on, a
 * transaction writes "sent" before the sending; otherwise the status is written afterwards. Each
 * wait may outlast this object, so its members are used again only after a check of `self`.
 */
#include "server/reactions/push_requests.h"

#include "platform/core/clock.h"
#include "platform/firestore/firestore.h"
#include "platform/sinks/push_messages.h"
#include "server/reactions/guarded_transaction.h"
#include "server/reactions/reaction_log.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::FieldPath;

namespace server {

namespace {

// The most members one family request reaches.
constexpr qint64 kPushRequestMaxMembers = 50;

// A missing field and one that is not text both read as empty, which deliver treats as not waiting
// for a status and as grounds for refusal for a device id or destination.
QString pushRequestText(const ValueMap& data, QStringView key) {
    const QString* text = data.value(key).asText();
    return text ? *text : QString();
}

bool pushRequestWaiting(const ValueMap& data) {
    const QString status = pushRequestText(data, u"status");
    return status == u"pending" || status == u"asap";
}

// Writes without looking at the current status again, and answers the status written so that
// deliver can return it as its own result.
QCoro::Task<Expected<std::optional<QString>>> markPushRequest(platform::firestore::DocumentReference request,
                                                              QString status, platform::Timestamp now) {
    auto update = request.update(ValueMap{{u"status"_s, status}, {u"handledAt"_s, Value(now)}});
    auto updated = co_await std::move(update);
    if (!updated) co_return updated.error();
    co_return std::optional<QString>(status);
}

// Marks the request "sent" when it is still waiting; false when another has taken it.
QCoro::Task<Expected<bool>> claimPushRequestIn(GuardedTransaction& transaction,
                                               platform::firestore::DocumentReference request, platform::Timestamp now) {
    auto reading = transaction.get(request);
    auto read = co_await std::move(reading);
    if (!read) co_return read.error();
    // The status is checked inside the transaction: if another process changes the request before
    // the commit, the body runs again, finds "sent" and answers false.
    if (!read->exists() || !pushRequestWaiting(read->data())) co_return false;
    transaction.update(request, ValueMap{{u"status"_s, u"sent"_s}, {u"handledAt"_s, Value(now)}});
    co_return true;
}

QCoro::Task<Expected<bool>> claimPushRequest(platform::firestore::Firestore& store,
                                             platform::firestore::DocumentReference request, platform::Timestamp now) {
    auto claiming = runGuardedTransaction<bool>(
        store, [request, now](GuardedTransaction& transaction) { return claimPushRequestIn(transaction, request, now); });
    co_return co_await std::move(claiming);
}

}  // namespace

PushRequests::PushRequests(platform::firestore::Firestore& store, platform::PushMessages& push,
                           const platform::Clock& clock, bool followChanges, QObject* parent)
    : QObject(parent), store_(store), push_(push), clock_(clock) {
    // Without listeners, requests are handled only when deliver is called directly.
    if (!followChanges) return;
    // One listener per waiting status: each is served by the status index.
    for (const QString& status : {u"pending"_s, u"asap"_s})
        requests_.push_back(store_.collection(u"notifications"_s)
                                .where(FieldPath(u"status"_s), u"==", Value(status))
                                .snapshots([this](const Expected<platform::firestore::QuerySnapshot>& snapshot) {
                                    onRequests(snapshot);
                                }));
}

PushRequests::~PushRequests() = default;

void PushRequests::onRequests(const Expected<platform::firestore::QuerySnapshot>& snapshot) {
    if (!snapshot) {
        qCWarning(lcReactions).noquote() << u"Push requests cannot be followed: "_s + snapshot.error().message;
        return;
    }
    for (const auto& document : snapshot->docs()) {
        const QString id = document.id();
        // A request stays in the snapshots while its status is waiting, so one already being
        // delivered can turn up again.
        if (busy_.contains(id)) continue;
        busy_.insert(id);
        const QPointer<PushRequests> self(this);
        // The pointer and the id are parameters, not captures: parameters are copied into the
        // coroutine's frame, while captures would die with the lambda object at the end of this
        // statement.
        [](QPointer<PushRequests> self, QString id) -> QCoro::Task<void> {
            auto delivery = self->deliver(id);
            auto delivered = co_await std::move(delivery);
            if (!self) co_return;
            // Released on failure too, so a request that is still waiting can be taken up from a
            // later snapshot.
            self->busy_.remove(id);
            if (!delivered)
                qCWarning(lcReactions).noquote()
                    << u"Push request %1 was not handled: %2"_s.arg(id, delivered.error().message);
        }(self, id);
    }
}

namespace {
// The back end may close while a read is awaited; what follows would use its services.
platform::Error closedWhileDelivering() { return platform::Error{u"cancelled"_s, u"the back end closed"_s}; }
}  // namespace

// Answers the final status; an empty optional when the request does not exist, no longer waits or
// was claimed elsewhere; or the error that stopped the delivery.
QCoro::Task<Expected<std::optional<QString>>> PushRequests::deliver(QString requestId) {
    const QPointer<PushRequests> self(this);
    const auto request = store_.collection(u"notifications"_s).doc(requestId);
    auto read = request.get();
    auto snapshot = co_await std::move(read);
    if (!self) co_return closedWhileDelivering();
    if (!snapshot) co_return snapshot.error();
    if (!snapshot->exists() || !pushRequestWaiting(snapshot->data())) co_return std::optional<QString>();
    const ValueMap data = snapshot->data();

    const auto now = platform::Timestamp::fromMicrosecondsSinceEpoch(clock_.nowMicros());
    const auto finish = [request, now](QString status) { return markPushRequest(request, std::move(status), now); };
    // Another process may be delivering the same request (see setClaimBeforeSending).
    const bool claiming = claimBeforeSending_;
    // Uses `this`, so it may be called only after a check of `self` with no wait in between;
    // `finish` holds copies and has no such need.
    const auto claim = [this, request, now]() { return claimPushRequest(store_, request, now); };

    const auto sentAt = data.value(u"sentAt").asTimestamp();
    const auto ttl = data.value(u"ttlSeconds").asInteger();
    // A missing send time or lifetime counts as expired. Sent at 1000.5 s with 60 s to live, a
    // request ends at (1000 + 60) * 1000 + 500 = 1,060,500 ms: it is still delivered at that
    // millisecond and expires at the next.
    if (!sentAt || !ttl || clock_.nowMillis() > (sentAt->seconds + *ttl) * 1000 + sentAt->nanoseconds / 1'000'000) {
        auto marked = finish(u"expired"_s);
        co_return co_await std::move(marked);
    }

    const QString deviceId = pushRequestText(data, u"deviceId");
    const QString destination = pushRequestText(data, u"destination");
    const QString notifyAs = pushRequestText(data, u"notifyAs");
    // The device id becomes a document id below, where a slash would change the path.
    if (deviceId.isEmpty() || deviceId.contains(u'/') || destination.isEmpty()) {
        auto marked = finish(u"refused"_s);
        co_return co_await std::move(marked);
    }
    auto readDevice = store_.collection(u"devices"_s).doc(deviceId).get();
    auto device = co_await std::move(readDevice);
    if (!self) co_return closedWhileDelivering();
    if (!device) co_return device.error();
    // An unknown device settles the request as refused, whereas a failed read above returns its
    // error and leaves the status waiting.
    if (!device->exists()) {
        auto marked = finish(u"refused"_s);
        co_return co_await std::move(marked);
    }

    const ValueMap notification{{u"body"_s, data.value(u"message")}};
    const ValueMap payload{{u"deviceId"_s, deviceId}};
    if (notifyAs == u"account") {
        // Only an account that owns the device: a member cannot reach another family.
        const ValueList* owners = device->data().value(u"accountIds").asList();
        if (!owners || std::find(owners->begin(), owners->end(), Value(destination)) == owners->end() ||
            destination.contains(u'/')) {
            auto marked = finish(u"refused"_s);
            co_return co_await std::move(marked);
        }
        // Firestore leaves out documents that lack the field ordered by, so this ordering alone
        // selects the users whose accountsMap has an entry for the account. fromSegments keeps the
        // id as one segment even if it contains a dot.
        auto readMembers = store_.collection(u"users"_s)
                               .orderBy(FieldPath::fromSegments({u"accountsMap"_s, destination}))
                               .limit(kPushRequestMaxMembers)
                               .get();
        auto members = co_await std::move(readMembers);
        if (!self) co_return closedWhileDelivering();
        if (!members) co_return members.error();
        // Claimed only after the reads and checks, so a failure in those leaves the request
        // waiting. Once claimed, it already says "sent", and a send that fails afterwards does not
        // put it back.
        if (claiming) {
            auto claimTask = claim();
            auto claimed = co_await std::move(claimTask);
            if (!self) co_return closedWhileDelivering();
            if (!claimed) co_return claimed.error();
            if (!*claimed) co_return std::optional<QString>();
        }
        for (const auto& member : members->docs()) {
            const QString token = pushRequestText(member.data(), u"deviceToken");
            // Members without a token are passed over; if none has one, the request still ends as
            // "sent".
            if (token.isEmpty()) continue;
            if (auto sent = push_.sendToToken(token, notification, payload); !sent) co_return sent.error();
        }
        if (claiming) co_return std::optional<QString>(u"sent"_s);
        {
            auto marked = finish(u"sent"_s);
            co_return co_await std::move(marked);
        }
    }
    if (notifyAs == u"android" || notifyAs == u"ios") {
        // Only the named phone's own token or topic.
        const ValueMap* mobile = device->data().value(u"mobileData").asMap();
        const QString token = mobile ? pushRequestText(*mobile, u"fcmToken") : QString();
        const QString topic = mobile ? pushRequestText(*mobile, u"subscribedTopic") : QString();
        const bool ownAddress =
            (!token.isEmpty() && destination == token) || (!topic.isEmpty() && destination == topic);
        // A destination that is not the device's own must not be claimed, or it would be marked
        // "sent" before the refusal below.
        if (claiming && ownAddress) {
            auto claimTask = claim();
            auto claimed = co_await std::move(claimTask);
            if (!self) co_return closedWhileDelivering();
            if (!claimed) co_return claimed.error();
            if (!*claimed) co_return std::optional<QString>();
        }
        // This starting error is never returned: both sending branches replace it, and the
        // refusing branch returns before it is read.
        Expected<void> sent = platform::Error{u"permission-denied"_s, u"not the device's own address"_s};
        if (!token.isEmpty() && destination == token)
            sent = push_.sendToToken(token, notification, payload);
        else if (!topic.isEmpty() && destination == topic)
            sent = push_.sendToTopic(topic, notification, payload);
        else {
            auto marked = finish(u"refused"_s);
            co_return co_await std::move(marked);
        }
        if (!sent) co_return sent.error();
        if (claiming) co_return std::optional<QString>(u"sent"_s);
        {
            auto marked = finish(u"sent"_s);
            co_return co_await std::move(marked);
        }
    }
    {
        // Reached when notifyAs is missing or is none of "account", "android" and "ios".
        auto marked = finish(u"refused"_s);
        co_return co_await std::move(marked);
    }
}

}  // namespace server
