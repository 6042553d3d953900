#pragma once

#include "app/model/goal.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// The goals a child can buy with gems ("accounts/{id}/goals"), reached from the account
// selected at each call. Writes are not awaited; their failures are logged.
class GoalService {
public:
    using OnGoals = std::function<void(const std::vector<Goal>&)>;

    GoalService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);

    // The goals of the selected account; none without one.
    std::optional<platform::firestore::CollectionReference> goals() const;
    // A goal without an id becomes a new document. An edited goal given with the copy
    // its editor started from writes only the fields the editor changed, so what others
    // wrote meanwhile (a redemption's lower `maxRedemptions`) stays, and a goal deleted
    // meanwhile is not brought back. Without that copy the whole goal is written.
    void update(const Goal& goal, const std::optional<Goal>& asRead = std::nullopt);
    void remove(const QString& id);
    // The same writes, waited for: none once stored, else why not (logged).
    QCoro::Task<std::optional<QString>> updateAndWait(Goal goal, std::optional<Goal> asRead = std::nullopt);
    QCoro::Task<std::optional<QString>> removeAndWait(QString id);
    [[nodiscard]] std::optional<platform::Subscription> goalsStream(OnGoals onGoals);

private:
    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    LogService& log_;
};
