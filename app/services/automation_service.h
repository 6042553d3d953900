#pragma once

#include "app/enum/automation_test_status.h"
#include "app/model/automation/automation_test.h"
#include "app/services/record_query.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;

// The stored UI tests of one collection ("web_automation" or "mobile_automation"), one
// service per staff table. Its writes keep no reference to the service, so one that is
// under way when the table closes still ends and logs.
class AutomationService {
public:
    using TestsCallback = std::function<void(const record_query::Records<AutomationTest>&)>;

    AutomationService(FirestoreProvider& firestore, LogService& log, QString collectionName);

    platform::firestore::CollectionReference automationCollection() const;

    // The new document's id; a failure is logged and passed on.
    [[nodiscard]] QCoro::Task<platform::Expected<QString>> add(platform::ValueMap fields);
    // Only the given fields; a failure (an id that names no single document too) is logged only.
    [[nodiscard]] QCoro::Task<void> update(QString id, platform::ValueMap fields);
    [[nodiscard]] QCoro::Task<void> remove(QString id);
    // Started without waiting.
    void toggleRunOnCi(bool value, const QString& id);
    void changeStatus(std::optional<AutomationTestStatus> status, const QString& id);

    // Every test of the collection, live, in the store's order. A document of the wrong
    // shape makes the list fail to read (the listener gets the Error).
    [[nodiscard]] platform::Subscription automationStream(TestsCallback onTests);

    // The import of tests from a file, which this build does not have: nothing is read
    // and `onFailure` is not called either. True at once.
    bool uploadToDb(const std::function<void()>& onFailure, const std::function<void()>& onSuccess);

private:
    FirestoreProvider& firestore_;
    LogService& log_;
    QString collectionName_;
};
