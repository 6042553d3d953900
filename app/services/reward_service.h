#pragma once

#include "app/model/reward.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"
#include "platform/value/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// The account's named rewards ("accounts/{id}/rewards"). Writes are not awaited; their
// failures are logged. Nothing is written and no list is given while no account is selected.
class RewardService {
public:
    using OnRewards = std::function<void(const std::vector<Reward>&)>;

    RewardService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);
    ~RewardService();
    RewardService(const RewardService&) = delete;
    RewardService& operator=(const RewardService&) = delete;

    void add(const Reward& reward);
    void set(const QString& id, const Reward& reward);
    // The same write, awaited: none once stored, else why not (logged). With no account
    // selected nothing is written, and that is a failure too: the id would name nothing.
    QCoro::Task<std::optional<QString>> setAndWait(QString id, Reward reward);
    void update(const QString& id, const platform::ValueMap& fields);
    void remove(const QString& id);  // the Part's `delete`
    // The same writes, awaited, as `setAndWait`.
    QCoro::Task<std::optional<QString>> updateAndWait(QString id, platform::ValueMap fields);
    QCoro::Task<std::optional<QString>> removeAndWait(QString id);
    [[nodiscard]] std::optional<platform::Subscription> rewardsStream(OnRewards onRewards);

private:
    FirestoreProvider& firestore_;
    LogService& log_;
    std::optional<platform::firestore::CollectionReference> rewards_;
    platform::Subscription accountFollower_;
};
