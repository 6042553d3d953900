#pragma once

#include "app/model/bonus.h"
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

// The account's bonus periods ("accounts/{id}/bonuses"): what they add to the activities' pay. Writes are not awaited;
// their failures are logged. Nothing is written and no list is given while no account is selected.
class BonusService {
public:
    using OnBonuses = std::function<void(const std::vector<Bonus>&)>;

    BonusService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);
    ~BonusService();
    BonusService(const BonusService&) = delete;
    BonusService& operator=(const BonusService&) = delete;

    // A new document under a generated id (not returned).
    void add(const Bonus& bonus);
    void update(const QString& id, const platform::ValueMap& fields);
    void remove(const QString& id);  // the Part's `delete`
    // The same writes, awaited: none once stored, else why not (logged). With no account
    // selected nothing is written, and that is a failure too.
    QCoro::Task<std::optional<QString>> addAndWait(Bonus bonus);
    QCoro::Task<std::optional<QString>> updateAndWait(QString id, platform::ValueMap fields);
    QCoro::Task<std::optional<QString>> removeAndWait(QString id);
    [[nodiscard]] std::optional<platform::Subscription> bonusesStream(OnBonuses onBonuses);

private:
    FirestoreProvider& firestore_;
    LogService& log_;
    std::optional<platform::firestore::CollectionReference> bonuses_;
    platform::Subscription accountFollower_;
};
