/*
 * Redeems goals for gems and moves redemptions through their states. unlockGoal() and runStep()
 * gather references, ids and the time in a request and hand it to a function run in a store
 * transaction, which checks the stored records and writes the outcome in one commit. A redemption
 * and its gems movement share the request's id, so a repeated request is recognised. The step
 * methods differ only in their target and the states they start from. add() and update() write
 * directly, without these checks.
 */
#include "app/services/unlocked_goal_service.h"

#include "app/extensions/string_extensions.h"
#include "app/model/account.h"
#include "app/model/fixed_amount.h"
#include "app/model/transaction.h"
#include "app/model/transaction_effect.h"
#include "app/services/corrected_clock.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/goal_service.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"
#include "app/services/uuid_service.h"
#include "app/utils/loc_key.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/transaction.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::CollectionReference;
using platform::firestore::DocumentReference;

namespace {

const QString kUnlockedGoalServiceClass = u"UnlockedGoalService"_s;

// A pending gems movement of one child, as the redemption steps write it.
::Transaction unlockedGoalMovement(const QString& id, const QString& accountId, const QString& action,
                                   const QString& avatarId, const std::optional<QString>& createdBy,
                                   const QString& description, qint64 gems, const Timestamp& now) {
    ::Transaction movement;
    movement.id = id;
    movement.accountId = accountId;
    movement.action = action;
    movement.avatarId = avatarId;
    movement.avatarMap = ValueMap{{avatarId, Value(QString())}};
    movement.createdAt = now;
    movement.createdByAvatarId = createdBy;
    movement.description = description;
    // The cost goes in with the same sign for a removal and for a refund; the action tells them
    // apart.
    movement.given = ActivityReward(0, double(gems), 0, 0);
    return movement;
}

// Everything one unlock needs, fixed before the transaction starts. The store may run the function
// again after a conflicting commit, and each run must work with the same ids and the same time.
struct UnlockRequest {
    QString accountId;
    QString avatarId;
    QString requestId;
    // The caller's copy, which may be out of date: the count, the cost and the name are taken from
    // the stored goal instead.
    Goal goal;
    Timestamp now;
    DocumentReference goalDocument;
    DocumentReference redemption;
    DocumentReference movement;
    DocumentReference avatar;
    DocumentReference account;
    platform::firestore::Query pending;
    RecordLog* log = nullptr;
};

// Reads the goal, the child's stored gems and pending movements, and the request's
// redemption in one store transaction; writes the movement, the goal's count and the
// redemption only when the goal has a redemption left and the gems cover its cost. The
// child's document is written too, so two unlocks of different goals cannot both spend
// the same gems.
// Answers the refusal's reason, or none (also when the request was carried out before).
QCoro::Task<Expected<std::optional<QString>>> unlockGoalIn(platform::firestore::Transaction& t, UnlockRequest request) {
    // All reads stand above the first write, as a Firestore transaction demands. The redemption
    // comes first, so a repeated request ends here without being measured against a balance it has
    // already lowered.
    auto readingDone = t.get(request.redemption);
    auto done = co_await std::move(readingDone);
    if (!done) co_return done.error();
    if (done->exists()) co_return std::optional<QString>();  // this request was carried out already
    auto readingGoal = t.get(request.goalDocument);
    auto goalSnapshot = co_await std::move(readingGoal);
    if (!goalSnapshot) co_return goalSnapshot.error();
    if (!goalSnapshot->exists())
        co_return std::optional<QString>(LocKey(u"transaction_pages"_s, u"goal_missing"_s).text());
    auto stored = Goal::fromDocumentSnapshot(goalSnapshot->id(), goalSnapshot->data());
    if (!stored) co_return stored.error();
    // The field holds what is left, not a total: each unlock lowers it by one, so at 1 the unlock
    // passes and stores 0, and the next is refused.
    if (stored->maxRedemptions < 1)
        co_return std::optional<QString>(LocKey(u"transaction_pages"_s, u"goal_none_left"_s).text());
    // Read before the pending movements on purpose. The query below does not go through the
    // transaction, so this document stands in for it: an unlock by the same child that commits
    // after this read changes the document and makes this commit fail.
    auto readingAvatar = t.get(request.avatar);
    auto avatarSnapshot = co_await std::move(readingAvatar);
    if (!avatarSnapshot) co_return avatarSnapshot.error();
    if (!avatarSnapshot->exists()) co_return std::optional<QString>(LocKey(u"global"_s, u"avatar_missing"_s).text());
    auto readingAccount = t.get(request.account);
    auto accountSnapshot = co_await std::move(readingAccount);
    if (!accountSnapshot) co_return accountSnapshot.error();
    // A missing account document is no refusal; the effects are then worked out with a null
    // account.
    std::optional<Account> account;
    if (accountSnapshot->exists())
        account = Account::fromDocumentSnapshot(accountSnapshot->id(), accountSnapshot->data());
    // The gems the child has as shown: stored, with the still-pending movements applied.
    const Value* points = avatarSnapshot->data().find(u"pointsObj");
    // Gems are summed as integers in units of kTokenScale, so fractions add up without
    // floating-point drift. A missing "pointsObj", or one that is no map, is read as an empty map.
    qint64 gems =
        FixedAmount::toUnits(ActivityReward::fromJson(points && points->asMap() ? *points->asMap() : ValueMap{}).gems,
                             FixedAmount::kTokenScale);
    auto readingPending = request.pending.get();
    auto pending = co_await std::move(readingPending);
    if (!pending) co_return pending.error();
    for (const auto& document : pending->docs()) {
        auto movement = ::Transaction::fromDocumentSnapshot(document.id(), document.data(), *request.log);
        // A movement that cannot be read is passed over and leaves the sum as it is.
        if (!movement || movement->avatarId != request.avatarId) continue;
        if (const auto effect = TransactionEffect::of(*movement, account ? &*account : nullptr))
            gems += FixedAmount::toUnits(effect->gems, FixedAmount::kTokenScale);
    }
    // With 50 gems stored and a pending effect of -20, 30 are left: a goal costing 30 passes, one
    // costing 31 is refused. The cost is in whole gems and has to be scaled before the comparison.
    if (gems < stored->cost * FixedAmount::kTokenScale)
        co_return std::optional<QString>(LocKey(u"transaction_pages"_s, u"not_enough_gems"_s).text());

    // Built from the goal as just read, so the redemption keeps the cost the gems were checked
    // against, and a later rejection refunds that same amount.
    auto redemption =
        UnlockedGoal::fromGoal(*stored, request.avatarId, request.requestId, request.now, request.requestId);
    if (!redemption) co_return redemption.error();
    // Takes the request's id, like the redemption, so one request can address only one movement.
    // The child is both its owner and its creator.
    const ::Transaction movement = unlockedGoalMovement(
        request.requestId, request.accountId, u"gems-remove"_s, request.avatarId, request.avatarId,
        StringExtensions::inject(LocKey(u"transaction_pages"_s, u"unlock_goal"_s).text(), stored->displayName()),
        stored->cost, request.now);
    t.set(request.movement, movement.forRequest());
    // Rewritten unchanged so that another unlock by this child, of any goal, that read the
    // same gems fails its commit and reads them again with this movement pending.
    t.update(request.avatar, ValueMap{});
    // Storing a plain number is right only because the goal was read in this transaction: of two
    // unlocks that both read 5, one stores 4, and the other fails its commit, reads 4 and stores
    // 3.
    t.update(request.goalDocument, ValueMap{{u"maxRedemptions"_s, Value(stored->maxRedemptions - 1)}});
    t.set(request.redemption, redemption->forRequest());
    co_return std::optional<QString>();
}

// Everything one status step needs, kept by value for the same reason as UnlockRequest: the
// function may run more than once.
struct StepRequest {
    DocumentReference record;
    // runStep() fills this in for every step; only the rejection branch reads or writes it.
    DocumentReference refund;  // only for a rejection
    UnlockedGoalStatus to;
    std::vector<UnlockedGoalStatus> from;
    QString accountId;
    std::optional<QString> rejectingAvatarId;
    Timestamp now;
};

// One status step of a redemption, refused unless the record is in a state it starts
// from; a rejection writes its refund (created once) in the same commit.
QCoro::Task<Expected<bool>> unlockedGoalStepIn(platform::firestore::Transaction& t, StepRequest request) {
    auto reading = t.get(request.record);
    auto snapshot = co_await std::move(reading);
    if (!snapshot) co_return snapshot.error();
    // False is a refusal, for a missing record or a wrong state; an error is a read that failed.
    // runStep() gives its caller false for both but logs only the error.
    if (!snapshot->exists()) co_return false;
    auto record = UnlockedGoal::fromDocumentSnapshot(snapshot->id(), snapshot->data(), request.now);
    if (!record) co_return record.error();
    // This stops a repeated step: a second rejection finds the status "rejected", which is not
    // among its starting states, and ends before the refund is looked at.
    if (std::find(request.from.begin(), request.from.end(), record->status) == request.from.end()) co_return false;
    ValueMap fields{{u"status"_s, Value(enumName(request.to))}, {u"updatedAt"_s, Value(request.now)}};
    // The times follow the status: a step stamps its own and writes null over those that no longer
    // hold, so a record never shows a received time after it went back to approved.
    switch (request.to) {
    case UnlockedGoalStatus::approved_not_received:
        // Approval and the undo of a handover share this target. Only approval stamps the time; an
        // undo comes from "received" and keeps the first approval's time.
        if (record->status == UnlockedGoalStatus::waiting_approval) fields.insert(u"approvedAt"_s, Value(request.now));
        fields.insert(u"receivedAt"_s, Value());
        fields.insert(u"rejectedAt"_s, Value());
        break;
    case UnlockedGoalStatus::received:
        fields.insert(u"receivedAt"_s, Value(request.now));
        fields.insert(u"rejectedAt"_s, Value());
        break;
    case UnlockedGoalStatus::rejected: {
        fields.insert(u"approvedAt"_s, Value());
        fields.insert(u"receivedAt"_s, Value());
        fields.insert(u"rejectedAt"_s, Value(request.now));
        // Has to be read here, before any write of this transaction. A refund that exists is left
        // alone and the status is still written.
        auto readingRefund = t.get(request.refund);
        auto refund = co_await std::move(readingRefund);
        if (!refund) co_return refund.error();
        if (!refund->exists()) {
            // Gives back the cost kept in the redemption, not the goal's present one, to the child
            // who redeemed it. The creator is whoever rejected, if known.
            const ::Transaction movement = unlockedGoalMovement(
                request.refund.id(), request.accountId, u"gems-add"_s, record->avatarId, request.rejectingAvatarId,
                StringExtensions::inject(LocKey(u"transaction_pages"_s, u"was_rejected"_s).text(), record->name),
                record->cost, request.now);
            t.set(request.refund, movement.forRequest());
        }
        break;
    }
    // None of the step methods asks for this target; the case keeps the switch complete.
    case UnlockedGoalStatus::waiting_approval: break;
    }
    t.update(request.record, fields);
    co_return true;
}

}  // namespace

UnlockedGoalService::UnlockedGoalService(FirestoreProvider& firestore, GlobalDataHolder& holder, UUIDService& uuid,
                                         TransactionService& /*transactions: movements are written in the
                                                                 step's own store transaction*/
                                         ,
                                         TimeService& time, LogService& log, GoalService& goals)
    : firestore_(firestore), holder_(holder), uuid_(uuid), clock_(time.clock()), log_(log), goals_(goals) {}

// The account is looked up on each call, so a change of account takes effect with the next one.
// None means there is no collection to work on, and callers stop there.
std::optional<CollectionReference> UnlockedGoalService::collection(const QString& name) const {
    return service_reads::familyCollection(firestore_.instance(), holder_.accountId.currentValue(), name);
}

// Gives none when the goal is unlocked, else a text to show: a refusal's reason or the message of
// a failed transaction.
QCoro::Task<std::optional<QString>> UnlockedGoalService::unlockGoal(Goal goal, QString avatarId, QString requestId) {
    const auto redemptions = collection(u"unlocked_goals"_s);
    const auto goals = goals_.goals();
    const auto movements = collection(u"transactions"_s);
    if (!redemptions || !goals || !movements) co_return LocKey(u"global"_s, u"account_missing"_s).text();
    // To have a retry recognised, the caller must pass the same id again. A generated id is new
    // each time, so two calls without one are two redemptions and cost the gems twice.
    if (requestId.isEmpty()) requestId = uuid_.generateUUID();
    // These ids become document names below, so they are checked before a reference is built from
    // them.
    if (!goal.id || !service_reads::isDocumentId(*goal.id) || !service_reads::isDocumentId(avatarId) ||
        !service_reads::isDocumentId(requestId))
        co_return LocKey(u"transaction_pages"_s, u"goal_missing"_s).text();
    const QString accountId = holder_.accountId.currentValue().value_or(QString());
    const DocumentReference accountDocument = firestore_.instance().collection(u"accounts"_s).doc(accountId);
    UnlockRequest request{accountId, avatarId, requestId, goal, clock_.now(), goals->doc(*goal.id),
                          redemptions->doc(requestId), movements->doc(requestId),
                          accountDocument.collection(u"avatars"_s).doc(avatarId), accountDocument,
                          // Every pending movement of this child, however many the family has.
                          movements->where(u"avatarId"_s, u"==", Value(avatarId))
                              .where(u"doneAt"_s, u"==", Value())
                              .where(u"recurringCalendars"_s, u"==", Value(ValueList{})),
                          &log_};
    // The lambda only passes a copy of the request on; unlockGoalIn() takes it by value, so its
    // coroutine owns the data across every wait and every rerun.
    auto unlocking = firestore_.instance().runTransaction<std::optional<QString>>(
        [request](platform::firestore::Transaction& t) { return unlockGoalIn(t, request); });
    auto outcome = co_await std::move(unlocking);
    // There are two layers: an error here is a transaction that failed and is logged, while a
    // refusal is an ordinary answer inside the outcome and is returned unlogged.
    if (!outcome) {
        log_.error(outcome.error().message, service_reads::origin(kUnlockedGoalServiceClass, u"unlockGoal"_s));
        co_return outcome.error().message;
    }
    co_return *outcome;
}

// Runs one status step. False covers a missing account, an unusable id, a refused step and a
// failed transaction alike; true means the step was committed.
QCoro::Task<bool> UnlockedGoalService::runStep(QString id, UnlockedGoalStatus to, std::vector<UnlockedGoalStatus> from,
                                               std::optional<QString> rejectingAvatarId) {
    const auto redemptions = collection(u"unlocked_goals"_s);
    const auto movements = collection(u"transactions"_s);
    if (!redemptions || !movements || !service_reads::isDocumentId(id)) co_return false;
    // The refund's document is found from the redemption's id, so a rejection can look it up
    // directly instead of searching for it.
    StepRequest request{redemptions->doc(id),
                        movements->doc(refundId(id)),
                        to,
                        std::move(from),
                        holder_.accountId.currentValue().value_or(QString()),
                        std::move(rejectingAvatarId),
                        clock_.now()};
    auto stepping = firestore_.instance().runTransaction<bool>(
        [request](platform::firestore::Transaction& t) { return unlockedGoalStepIn(t, request); });
    auto outcome = co_await std::move(stepping);
    if (!outcome) {
        log_.error(outcome.error().message, service_reads::origin(kUnlockedGoalServiceClass, u"update"_s));
        co_return false;
    }
    co_return *outcome;
}

QCoro::Task<bool> UnlockedGoalService::approveUnlockedGoal(QString id) {
    return runStep(std::move(id), UnlockedGoalStatus::approved_not_received, {UnlockedGoalStatus::waiting_approval},
                   std::nullopt);
}

// A redemption still waiting for approval is refused here: it has to be approved first.
QCoro::Task<bool> UnlockedGoalService::provideUnlockedGoal(QString id) {
    return runStep(std::move(id), UnlockedGoalStatus::received, {UnlockedGoalStatus::approved_not_received},
                   std::nullopt);
}

// The reverse of provideUnlockedGoal(). No gems move, since they were taken at the unlock.
QCoro::Task<bool> UnlockedGoalService::undoProvidedGoal(QString id) {
    return runStep(std::move(id), UnlockedGoalStatus::approved_not_received, {UnlockedGoalStatus::received},
                   std::nullopt);
}

// A received goal cannot be rejected directly; undoProvidedGoal() has to bring it back to approved
// first. Only this step gives gems back.
QCoro::Task<bool> UnlockedGoalService::rejectUnlockedGoal(QString id, std::optional<QString> rejectingAvatarId) {
    return runStep(std::move(id), UnlockedGoalStatus::rejected,
                   {UnlockedGoalStatus::waiting_approval, UnlockedGoalStatus::approved_not_received},
                   std::move(rejectingAvatarId));
}

// None also stands for a missing account, an unusable id or a failed read; only the failed read is
// logged.
QCoro::Task<std::optional<UnlockedGoal>> UnlockedGoalService::getUnlockedGoal(QString id) {
    const auto redemptions = collection(u"unlocked_goals"_s);
    if (!redemptions || !service_reads::isDocumentId(id)) co_return std::nullopt;
    const Timestamp now = clock_.now();
    auto reading = record_query::get<UnlockedGoal>(redemptions->doc(id), u"UnlockedGoalService.getUnlockedGoal"_s,
                                                   [now](const QString& docId, const ValueMap& data) {
                                                       return UnlockedGoal::fromDocumentSnapshot(docId, data, now);
                                                   });
    auto found = co_await std::move(reading);
    if (!found) {
        log_.error(found.error().message, service_reads::origin(kUnlockedGoalServiceClass, u"getUnlockedGoal"_s));
        co_return std::nullopt;
    }
    co_return *found;
}

// Stores the record alone: no gems are taken and the goal's count stays as it is. The store picks
// the document's id, so a repeated call makes a second record. Without an account nothing is
// written.
void UnlockedGoalService::add(const UnlockedGoal& unlockedGoal) {
    if (const auto redemptions = collection(u"unlocked_goals"_s))
        startLogged(redemptions->add(unlockedGoal.forRequest()), log_, u"UnlockedGoalService.add"_s,
                    service_reads::origin(kUnlockedGoalServiceClass, u"add"_s));
}

// Writes the fields as given, with no look at the present status and no refund. A change of status
// belongs in the step methods, which check where it starts from.
void UnlockedGoalService::update(const QString& id, const ValueMap& fields) {
    const auto redemptions = collection(u"unlocked_goals"_s);
    if (redemptions && service_reads::isDocumentId(id))
        startLogged(redemptions->doc(id).update(fields), log_, u"UnlockedGoalService.update"_s,
                    service_reads::origin(kUnlockedGoalServiceClass, u"update"_s));
}

// The stream stays on the account selected at the time of the call; after a change of account it
// has to be opened again. The decoder keeps `this`, so the service must outlive the subscription.
std::optional<platform::Subscription> UnlockedGoalService::unlockedGoalsStream(OnUnlockedGoals onUnlockedGoals) {
    const auto redemptions = collection(u"unlocked_goals"_s);
    if (!redemptions) return std::nullopt;
    return service_reads::listenList<UnlockedGoal>(
        *redemptions, u"UnlockedGoalService.unlockedGoalsStream"_s,
        [this](const QString& id, const ValueMap& data) {
            return UnlockedGoal::fromDocumentSnapshot(id, data, clock_.now());
        },
        log_, service_reads::origin(kUnlockedGoalServiceClass, u"unlockedGoalsStream"_s), std::move(onUnlockedGoals));
}
