#include "server/reactions/reactions.h"

#include "platform/auth/auth_store.h"
#include "platform/core/clock.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/account_removal.h"
#include "server/reactions/activity_reward.h"
#include "server/reactions/daily_summaries.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/guarded_transaction.h"
#include "server/reactions/reaction_log.h"
#include "server/reactions/report_votes.h"
#include "server/reactions/session_charge.h"
#include "server/reactions/standing_orders.h"
#include "server/reactions/transaction_settlement.h"

#include <QPointer>

#include <map>


using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Value;
using platform::firestore::DocumentChangeType;
using platform::firestore::Firestore;
using platform::firestore::Operator;
using platform::firestore::Query;
using platform::firestore::QuerySnapshot;

// Movements not yet applied (standing orders among them, which settling leaves alone).
Query pendingMovements(const Firestore& store) {
    return store.collectionGroup(u"transactions"_s).where(u"doneAt"_s, Operator::Equal, Value());
}

// Movements with recurring calendars: the standing orders. Read through the index of
// "recurringCalendars" from just above the empty list, so only they are read, never the
// single movements (all of which hold an empty list).
Query standingOrders(const Firestore& store) {
    return store.collectionGroup(u"transactions"_s)
        .where(u"recurringCalendars"_s, Operator::GreaterThan, Value(platform::ValueList{}));
}

// Sessions whose token cost is not paid (running ones among them).
Query unpaidSessions(const Firestore& store) {
    return store.collectionGroup(u"sessions"_s).where(u"paid"_s, Operator::Equal, false);
}

}  // namespace

Reactions::Reactions(platform::AuthStore& auth, Firestore& store, const platform::Clock& clock,
                     ReactionOptions options, QObject* parent)
    : QObject(parent), auth_(auth), store_(store), clock_(clock), options_(std::move(options)) {
    if (options_.followChanges) {
        pendingMovements_ = pendingMovements(store_).snapshots(
            [this](const Expected<QuerySnapshot>& snapshot) { onPendingMovements(snapshot); });
        unpaidSessions_ = unpaidSessions(store_).snapshots(
            [this](const Expected<QuerySnapshot>& snapshot) { onUnpaidSessions(snapshot); });
        followActivityChanges();
        if (options_.storage) followAccountRemovals();
        // The open votes only: a family holds a few, so what this holds never grows with
        // the reports' history. A vote leaves it when withdrawn or released.
        openReportVotes_ =
            store_.collection(u"report_votes"_s)
                .where(u"released"_s, Operator::Equal, false)
                .snapshots([this](const Expected<QuerySnapshot>& snapshot) { onOpenReportVotes(snapshot); });
    }
    // Queued: the user is made before whoever made it has set its claims, and a user a
    // function links to a family gets that family's claim in the same call.
    if (options_.followChanges)
        connect(&auth_, &platform::AuthStore::userCreated, this,
                [this](const QString& uid) { follow(provisionSignUp(uid), u"Provisioning a sign-up"_s); },
                Qt::QueuedConnection);
    if (options_.scheduleSummaries) {
        summaryTimer_.setInterval(options_.summaryInterval);
        connect(&summaryTimer_, &QTimer::timeout, this, &Reactions::runPeriodicPasses);
        summaryTimer_.start();
        QTimer::singleShot(0, this, &Reactions::runPeriodicPasses);  // and once soon after the start
    }
}

Reactions::~Reactions() = default;

void Reactions::runPeriodicPasses() {
    const QDateTime now = clock_.now();
    if (options_.followChanges && activityChangesSince_.isValid() && activityChangesSince_.daysTo(now) >= 2)
        followActivityChanges();
    QCoro::connect(chargeEndedSessions(now), this, [](const Expected<int>& charged) {
        if (!charged) qCWarning(lcReactions).noquote() << u"Charging abandoned sessions failed: "_s + charged.error().message;
    });
    QCoro::connect(runStandingOrdersAt(now), this, [](const Expected<int>& written) {
        if (!written)
            qCWarning(lcReactions).noquote() << u"Running the standing orders failed: "_s + written.error().message;
    });
    QCoro::connect(writeDailySummariesAt(now), this, [](const Expected<int>& written) {
        if (!written) qCWarning(lcReactions).noquote() << u"Writing the daily summaries failed: "_s + written.error().message;
    });
}

void Reactions::follow(QCoro::Task<Expected<bool>> task, const QString& what) {
    ++running_;
    QCoro::connect(std::move(task), this, [this, what](const Expected<bool>& done) {
        --running_;
        if (!done) qCWarning(lcReactions).noquote() << what + u" failed: "_s + done.error().message;
    });
}

void Reactions::react(const QString& path, Reaction reaction) {
    // One reaction per document at a time; a change that arrives meanwhile runs it once
    // more afterwards, since the running one may have read the document before it.
    if (busy_.contains(path)) {
        again_.insert(path);
        return;
    }
    busy_.insert(path);
    ++running_;
    QCoro::connect(reaction(store_, path), this, [this, path, reaction](const Expected<bool>& done) {
        --running_;
        busy_.remove(path);
        if (!done) qCWarning(lcReactions).noquote() << u"A reaction to %1 failed: %2"_s.arg(path, done.error().message);
        if (again_.remove(path)) react(path, reaction);
    });
}

void Reactions::onPendingMovements(const Expected<QuerySnapshot>& snapshot) {
    if (!snapshot) {
        qCWarning(lcReactions).noquote() << u"Following the pending movements failed: "_s + snapshot.error().message;
        return;
    }
    for (const auto& change : snapshot->docChanges()) {
        const QString path = change.document.path();
        if (change.type == DocumentChangeType::Removed || queuedMovements_.contains(path)) continue;
        // Standing orders stay pending for good; settling leaves them alone.
        const Value* calendars = change.document.data().find(u"recurringCalendars");
        if (calendars && calendars->asList() && !calendars->asList()->empty()) continue;
        queuedMovements_.insert(path);
        movementQueue_.push_back(path);
    }
    settleQueuedMovements();
}

void Reactions::settleQueuedMovements() {
    if (settling_ || movementQueue_.empty()) return;
    // The oldest queued movement's family, and as many more of its movements as one
    // settlement takes; the other families' keep their places.
    const auto familyOf = [](const QString& path) { return path.section(u'/', 0, 1); };
    const QString family = familyOf(movementQueue_.front());
    QStringList chunk;
    for (auto it = movementQueue_.begin(); it != movementQueue_.end() && chunk.size() < kMaxMovementsPerSettlement;) {
        if (familyOf(*it) != family) {
            ++it;
            continue;
        }
        chunk.append(*it);
        queuedMovements_.remove(*it);
        it = movementQueue_.erase(it);
    }
    settling_ = true;
    ++running_;
    QCoro::connect(settleChunk(chunk), this, [this](const Expected<int>& settled) {
        --running_;
        settling_ = false;
        if (!settled) qCWarning(lcReactions).noquote() << u"Settling movements failed: "_s + settled.error().message;
        if (!movementQueue_.empty()) QTimer::singleShot(0, this, &Reactions::settleQueuedMovements);
    });
}

QCoro::Task<Expected<int>> Reactions::settleChunk(QStringList chunk) {
    const QPointer<Reactions> self(this);
    auto task = settleTransactions(store_, chunk);
    auto settled = co_await std::move(task);
    if (settled || chunk.size() < 2 || !self) co_return settled;
    // One movement that cannot be settled must not hold up the others of its family:
    // each is tried on its own, and the one that fails again is logged and left pending.
    qCWarning(lcReactions).noquote() << u"Settling %1 movements together failed (%2); settling them one by one"_s
                                            .arg(chunk.size())
                                            .arg(settled.error().message);
    int count = 0;
    for (const QString& path : chunk) {
        auto one = settleTransactions(store_, {path});
        auto done = co_await std::move(one);
        if (!self) co_return count;
        if (done)
            count += *done;
        else
            qCWarning(lcReactions).noquote() << u"Movement %1 cannot be settled: %2"_s.arg(path, done.error().message);
    }
    co_return count;
}

void Reactions::onUnpaidSessions(const Expected<QuerySnapshot>& snapshot) {
    if (!snapshot) {
        qCWarning(lcReactions).noquote() << u"Following the unpaid sessions failed: "_s + snapshot.error().message;
        return;
    }
    // A running session is written on every tick; only an ended one is charged.
    for (const auto& change : snapshot->docChanges())
        if (change.type != DocumentChangeType::Removed && change.document.data().value(u"finished") == Value(true))
            react(change.document.path(), [](Firestore& store, QString path) { return chargeSession(store, path); });
}

void Reactions::followActivityChanges() {
    // A day back covers what changed while the program was not running.
    activityChangesSince_ = clock_.now().addDays(-1);
    activityChanges_ = store_.collectionGroup(u"activities"_s)
                           .where(u"lastModifyAt"_s, Operator::GreaterThanOrEqual,
                                  Value(platform::Timestamp::fromDateTime(activityChangesSince_)))
                           .snapshots([this](const Expected<QuerySnapshot>& snapshot) { onActivityChanges(snapshot); });
}

void Reactions::onActivityChanges(const Expected<QuerySnapshot>& snapshot) {
    if (!snapshot) {
        qCWarning(lcReactions).noquote() << u"Following the activities failed: "_s + snapshot.error().message;
        return;
    }
    for (const auto& change : snapshot->docChanges())
        if (change.type != DocumentChangeType::Removed)
            react(change.document.path(), [](Firestore& store, QString path) { return payActivity(store, path); });
}

void Reactions::onOpenReportVotes(const Expected<QuerySnapshot>& snapshot) {
    if (!snapshot) {
        qCWarning(lcReactions).noquote() << u"Following the report votes failed: "_s + snapshot.error().message;
        return;
    }
    QSet<QString> reports;
    for (const auto& change : snapshot->docChanges())
        if (const QString* issue = change.document.data().value(u"issueId").asText(); issue && !issue->isEmpty())
            reports.insert(*issue);
    for (const QString& report : reports)
        react(u"report_issue/"_s + report,
              [report](Firestore& store, QString) { return countReportVotes(store, report); });
}

QCoro::Task<Expected<int>> Reactions::settlePendingMovements() {
    const QPointer<Reactions> self(this);  // gone at shutdown while a step was awaited
    auto read = readWhileAlive(store_, pendingMovements(store_));
    auto pending = co_await std::move(read);
    if (!pending) co_return pending.error();
    if (!self) co_return storeGone();
    // By family, a settlement's worth at a time.
    std::map<QString, QStringList> byFamily;
    for (const auto& movement : pending->docs()) byFamily[movement.path().section(u'/', 0, 1)].append(movement.path());
    int settled = 0;
    for (const auto& [family, paths] : byFamily) {
        for (qsizetype start = 0; start < paths.size(); start += kMaxMovementsPerSettlement) {
            auto task = settleChunk(paths.mid(start, kMaxMovementsPerSettlement));
            auto done = co_await std::move(task);
            if (!self) co_return storeGone();
            if (!done) co_return done.error();
            settled += *done;
        }
    }
    co_return settled;
}

QCoro::Task<Expected<int>> Reactions::chargeEndedSessions(QDateTime now) {
    const QPointer<Reactions> self(this);  // gone at shutdown while a step was awaited
    const auto abandonedBefore = platform::Timestamp::fromDateTime(now.addDays(-1));
    auto read = readWhileAlive(store_, unpaidSessions(store_));
    auto unpaid = co_await std::move(read);
    if (!unpaid) co_return unpaid.error();
    if (!self) co_return storeGone();
    int charged = 0;
    for (const auto& session : unpaid->docs()) {
        auto task = chargeSession(store_, session.path(), abandonedBefore);
        auto done = co_await std::move(task);
        if (!done) co_return done.error();
        if (!self) co_return storeGone();
        charged += *done ? 1 : 0;
    }
    co_return charged;
}

QCoro::Task<Expected<int>> Reactions::writeDailySummariesAt(QDateTime now) {
    const QPointer<Reactions> self(this);  // gone at shutdown while a step was awaited
    auto read = readWhileAlive(store_, store_.collection(u"accounts"_s));
    auto accounts = co_await std::move(read);
    if (!accounts) co_return accounts.error();
    if (!self) co_return storeGone();
    int written = 0;
    for (const auto& account : accounts->docs()) {
        const QTimeZone zone = accountTimeZone(account.data());
        const QDate today = now.toTimeZone(zone).date();
        for (const QDate day : {today.addDays(-1), today}) {
            auto task = writeDailySummaries(store_, account.id(), day, zone);
            auto done = co_await std::move(task);
            if (!done) co_return done.error();
            if (!self) co_return storeGone();
            written += *done;
        }
    }
    co_return written;
}

QCoro::Task<Expected<int>> Reactions::runStandingOrdersAt(QDateTime now) {
    const QPointer<Reactions> self(this);  // gone at shutdown while a step was awaited
    const QPointer<Firestore> alive(&store_);
    auto read = readWhileAlive(store_, standingOrders(store_));
    auto orders = co_await std::move(read);
    if (!orders) co_return orders.error();
    if (!self) co_return storeGone();
    std::map<QString, QStringList> byFamily;
    for (const auto& order : orders->docs()) byFamily[order.path().section(u'/', 0, 1)].append(order.path());
    int written = 0;
    for (const auto& [family, paths] : byFamily) {
        auto readAccount = readWhileAlive(store_, store_.doc(family));
        auto account = co_await std::move(readAccount);
        if (!account) co_return account.error();
        if (!self) co_return storeGone();
        const QDateTime familyNow = now.toTimeZone(accountTimeZone(account->data()));
        for (const QString& path : paths) {
            auto task = runStandingOrder(store_, path, familyNow);
            auto done = co_await std::move(task);
            if (!self || !alive) co_return storeGone();
            // One order that fails (a conflict that outlasted the retries) waits for the next pass.
            if (!done)
                qCWarning(lcReactions).noquote()
                    << u"Running standing order %1 failed: %2"_s.arg(path, done.error().message);
            else
                written += *done;
        }
    }
    co_return written;
}

void Reactions::followAccountRemovals() {
    // An account is deleted only once suspended (the rules say so), so the suspended ones
    // are all that need watching: one that leaves them and is gone was deleted.
    suspendedAccounts_ =
        store_.collection(u"accounts"_s)
            .where(u"suspendedAt"_s, Operator::NotEqual, Value())
            .snapshots([this](const Expected<QuerySnapshot>& snapshot) {
                if (!snapshot) {
                    qCWarning(lcReactions).noquote()
                        << u"Following the suspended accounts failed: "_s + snapshot.error().message;
                    return;
                }
                for (const auto& change : snapshot->docChanges()) {
                    if (change.type != DocumentChangeType::Removed) continue;
                    QStringList managers;
                    if (const auto* listed = change.document.data().value(u"accountManagers"_s).asList())
                        for (const Value& uid : *listed)
                            if (const QString* text = uid.asText()) managers.append(*text);
                    follow(removeDeletedAccount(change.document.id(), managers), u"Removing a deleted account"_s);
                }
            });
    // Removals that a closing program cut short.
    QCoro::connect(store_.collection(QString::fromUtf16(kAccountRemovals)).limit(kAccountRemovalBatch).get(), this,
                   [this](const Expected<QuerySnapshot>& marked) {
                       if (!marked) return;
                       for (const auto& document : marked->docs())
                           follow(removeDeletedAccount(document.id(), {}), u"Finishing an account's removal"_s);
                   });
}

QCoro::Task<Expected<bool>> Reactions::removeDeletedAccount(QString account, QStringList managers) {
    platform::Storage* storage = options_.storage;
    if (!storage || !isDocumentId(account)) co_return false;
    auto removing = removeAccountRemains(store_, *storage, account, managers);
    auto removed = co_await std::move(removing);
    if (!removed) co_return removed.error();
    co_return *removed > 0;
}

QCoro::Task<Expected<bool>> Reactions::provisionSignUp(QString uid) {
    auto task = server::provisionSignUp(
        auth_, store_, uid, platform::Timestamp::fromMillisecondsSinceEpoch(clock_.nowMillis()), options_.signUp);
    co_return co_await std::move(task);
}

}  // namespace server
