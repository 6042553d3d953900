#pragma once

#include "app/model/goal.h"
#include "app/model/unlocked_goal.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class CorrectedClock;
class FirestoreProvider;
class GlobalDataHolder;
class GoalService;
class LogService;
class TimeService;
class TransactionService;
class UUIDService;

// A child's redemptions of goals ("accounts/{id}/unlocked_goals"). Unlocking takes the
// gems as a pending movement and makes a redemption that waits for a parent; a parent
// approves it, hands it over (and can take that back) or rejects it, which refunds the
// gems. Each step that pays is one store transaction with an id fixed before the first
// try, so a retry or a double click moves the balance once, and each step runs only from
// the states its screen offers it in.
class UnlockedGoalService {
public:
    using OnUnlockedGoals = std::function<void(const std::vector<UnlockedGoal>&)>;

    UnlockedGoalService(FirestoreProvider& firestore, GlobalDataHolder& holder, UUIDService& uuid,
                        TransactionService& transactions, TimeService& time, LogService& log, GoalService& goals);

    // Buys `goal` for the child. `requestId` (a new UUID when empty) is the id of both the
    // gems movement and the redemption: the same request twice unlocks once. Refused,
    // with the reason, when the goal has no redemption left or the child's gems (pending
    // movements included) do not cover the cost. None on success.
    QCoro::Task<std::optional<QString>> unlockGoal(Goal goal, QString avatarId, QString requestId = {});
    // The status steps; false when the record is missing or not in a state the step starts from.
    QCoro::Task<bool> approveUnlockedGoal(QString id);
    QCoro::Task<bool> provideUnlockedGoal(QString id);
    QCoro::Task<bool> undoProvidedGoal(QString id);
    // Rejects and refunds once (the refund's id follows from the redemption's).
    QCoro::Task<bool> rejectUnlockedGoal(QString id, std::optional<QString> rejectingAvatarId);

    QCoro::Task<std::optional<UnlockedGoal>> getUnlockedGoal(QString id);
    void add(const UnlockedGoal& unlockedGoal);
    void update(const QString& id, const platform::ValueMap& fields);
    [[nodiscard]] std::optional<platform::Subscription> unlockedGoalsStream(OnUnlockedGoals onUnlockedGoals);

    // The id of the refund of a redemption.
    static QString refundId(const QString& unlockedGoalId) { return unlockedGoalId + QStringLiteral("-refund"); }

private:
    struct Step;
    std::optional<platform::firestore::CollectionReference> collection(const QString& name) const;
    QCoro::Task<bool> runStep(QString id, UnlockedGoalStatus to, std::vector<UnlockedGoalStatus> from,
                              std::optional<QString> rejectingAvatarId);

    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    UUIDService& uuid_;
    const CorrectedClock& clock_;
    LogService& log_;
    GoalService& goals_;
};
