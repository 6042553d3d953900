#include "server/reactions/standing_orders.h"

#include "app/model/calendar/calendar.h"
#include "app/model/transaction.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/balance_effect.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/guarded_transaction.h"
#include "server/reactions/reaction_log.h"

#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using platform::firestore::DocumentReference;
using platform::firestore::Firestore;

// No pass looks at more days than this, whatever range it is asked for.
constexpr qint64 kStandingOrderMaxDays = 366;

// The first moment of `day` that `calendar` covers. Whether it covers a moment changes
// only at midnight, at the start's time of day (where its days begin), at its end and
// at its slots' edges, so the first covered moment is one of those that can start it.
std::optional<QDateTime> firstCoveredMoment(const Calendar& calendar, QDate day, const QTimeZone& zone) {
    std::vector<QTime> candidates{QTime(0, 0), calendar.startDate.toDateTime().toTimeZone(zone).time()};
    for (const CalendarTimeSlot& slot : calendar.timeSlots)
        if (slot.startTime > 0 && slot.startTime < 86'400)
            candidates.push_back(QTime(0, 0).addSecs(int(slot.startTime)));
    std::sort(candidates.begin(), candidates.end());
    for (const QTime& time : candidates) {
        const QDateTime at(day, time, zone);
        if (at.date() == day && calendar.isMatched(at)) return at;
    }
    return std::nullopt;
}

// A movement of the order's for one occurrence: pending, without calendars, naming the
// order it came from.
ValueMap runOf(const ::Transaction& order, const QString& account, const QDateTime& moment) {
    ::Transaction run = order;
    run.id.clear();
    run.accountId = account;
    run.createdAt = Timestamp::fromDateTime(moment);
    run.doneAt.reset();
    run.result.reset();
    run.resultPoints = ActivityReward();
    run.success.reset();
    run.recurringCalendars.clear();
    run.linkedSessionId.reset();
    run.concreteTypes.clear();
    run.meta.recurrentTransactionId = order.id;
    return run.forRequest();
}

bool isStandingOrder(const ValueMap& data) {
    const Value* calendars = data.find(u"recurringCalendars");
    return calendars && calendars->asList() && !calendars->asList()->empty();
}

QCoro::Task<Expected<int>> runIn(GuardedTransaction& t, const Firestore& store, FamilyDocument place, QDateTime now) {
    auto readOrder = t.get(store.doc(place.path));
    auto stored = co_await std::move(readOrder);
    if (!stored) co_return stored.error();
    // A deleted order stops; one whose calendars were taken away is a single movement now.
    if (!stored->exists() || !isStandingOrder(stored->data())) co_return 0;
    ReactionLog log;
    const auto order = ::Transaction::fromDocumentSnapshot(place.id, stored->data(), log);
    if (!order) {
        qCWarning(lcReactions).noquote() << u"Standing order %1 cannot be read: %2"_s.arg(place.path,
                                                                                          order.error().message);
        co_return 0;
    }
    if (!order->avatarId || !isDocumentId(*order->avatarId)) {
        qCWarning(lcReactions).noquote() << u"Standing order %1 names no avatar"_s.arg(place.path);
        co_return 0;
    }

    // The balance kinds the order touches, as settling stamps its runs, so lists of
    // orders can be filtered by them too; written only when they differ.
    std::optional<platform::ValueList> kinds;
    if (const auto effect = balanceEffect(*order, nullptr)) {
        platform::ValueList touched;
        for (const QString& kind : effect->concreteTypes) touched.push_back(kind);
        if (stored->data().value(u"concreteTypes") != Value(touched)) kinds = std::move(touched);
    }

    const DocumentReference bookmarkRef =
        store.doc(familyCollection(place.account, u"standing_order_runs") + u'/' + place.id);
    auto readBookmark = t.get(bookmarkRef);
    auto bookmark = co_await std::move(readBookmark);
    if (!bookmark) co_return bookmark.error();

    // From the latest of: the catch-up bound, the start of the day the order was made,
    // just after the last occurrence run.
    const QTimeZone zone = now.timeZone();
    QDateTime from = now.addDays(-kStandingOrderCatchUpDays);
    const QDateTime madeOn(order->createdAt.toDateTime().toTimeZone(zone).date(), QTime(0, 0), zone);
    if (madeOn > from) from = madeOn;
    if (bookmark->exists()) {
        if (const auto last = bookmark->data().value(u"lastOccurrence").asTimestamp()) {
            const QDateTime after = last->toDateTime().addMSecs(1);
            if (after > from) from = after;
        }
    }
    std::vector<QDateTime> moments = standingOrderOccurrences(order->recurringCalendars, from.toTimeZone(zone), now);
    if (moments.size() > size_t(kMaxStandingOrderRunsPerPass)) moments.resize(kMaxStandingOrderRunsPerPass);

    std::vector<std::pair<DocumentReference, QDateTime>> missing;
    for (const QDateTime& moment : moments) {
        const DocumentReference ref =
            store.doc(familyCollection(place.account, u"transactions") + u'/' + standingOrderRunId(place.id, moment));
        auto readRun = t.get(ref);
        auto run = co_await std::move(readRun);
        if (!run) co_return run.error();
        // Already written (the bookmark was lost): settled or not, it is never written over.
        if (!run->exists()) missing.emplace_back(ref, moment);
    }
    // Every read above, every write below.
    if (kinds) t.update(store.doc(place.path), ValueMap{{u"concreteTypes"_s, *kinds}});
    if (moments.empty()) co_return 0;
    for (const auto& [ref, moment] : missing) t.set(ref, runOf(*order, place.account, moment));
    t.set(bookmarkRef,
          ValueMap{{u"orderId"_s, place.id}, {u"lastOccurrence"_s, Timestamp::fromDateTime(moments.back())}});
    co_return int(missing.size());
}

}  // namespace

QString standingOrderRunId(const QString& orderId, const QDateTime& moment) {
    return orderId + u'_' + moment.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

std::vector<QDateTime> standingOrderOccurrences(const std::vector<Calendar>& calendars, const QDateTime& from,
                                                const QDateTime& to) {
    std::vector<QDateTime> found;
    if (!from.isValid() || !to.isValid() || to < from) return found;
    const QTimeZone zone = to.timeZone();
    const QDate last = to.date();
    const QDate first = std::max(from.toTimeZone(zone).date(), last.addDays(-kStandingOrderMaxDays));
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        for (const Calendar& calendar : calendars) {
            const auto moment = firstCoveredMoment(calendar, day, zone);
            if (moment && *moment >= from && *moment <= to) found.push_back(*moment);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

QCoro::Task<Expected<int>> runStandingOrder(Firestore& store, QString path, QDateTime now) {
    const auto place = familyDocument(path, u"transactions");
    if (!place || !now.isValid())
        co_return platform::Error{u"invalid-argument"_s, u"Not a standing order of a family account"_s};
    auto task = runGuardedTransaction<int>(
        store, [&store, place = *place, now](GuardedTransaction& t) { return runIn(t, store, place, now); });
    co_return co_await std::move(task);
}

}  // namespace server
