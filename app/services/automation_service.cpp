/*
 * Adds, updates, deletes and live-reads the documents of one Firestore collection, chosen by the
 * name given at construction. The writes run as coroutines in free helpers that receive everything
 * they need as arguments. Update and delete check the id first and end without a result, so the
 * log is the only trace of their failure, while an add hands its error back as well. The two
 * setters go through update, which gives them the same check and logging.
 */
#include "app/services/automation_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kAutomationServiceClass = u"AutomationService"_s;

void logAutomationFailure(LogService& log, const QString& methodName, const QString& message) {
    log.error(message, origin(kAutomationServiceClass, methodName));
}

// The task and the method name are taken by value so that they live in the coroutine's frame
// across the suspension. The log is held by reference and has to outlive the write.
QCoro::Task<void> automationLoggedWrite(QCoro::Task<platform::Expected<void>> write, LogService& log,
                                        QString methodName) {
    auto done = co_await std::move(write);
    if (!done) logAutomationFailure(log, methodName, done.error().message);
}

// A coroutine with nothing to await, so that a refused id gives callers the same kind of task as a
// real write.
QCoro::Task<void> automationRefused(LogService& log, QString methodName) {
    logAutomationFailure(log, methodName, u"no usable document id"_s);
    co_return;
}

QCoro::Task<platform::Expected<QString>> automationAdd(platform::firestore::CollectionReference collection,
                                                       ValueMap fields, LogService& log) {
    auto adding = collection.add(fields);
    auto added = co_await std::move(adding);
    if (!added) {
        logAutomationFailure(log, u"add"_s, added.error().message);
        co_return added.error();
    }
    co_return added->id();
}

}  // namespace

AutomationService::AutomationService(FirestoreProvider& firestore, LogService& log, QString collectionName)
    : firestore_(firestore), log_(log), collectionName_(std::move(collectionName)) {}

platform::firestore::CollectionReference AutomationService::automationCollection() const {
    return firestore_.instance().collection(collectionName_);
}

QCoro::Task<platform::Expected<QString>> AutomationService::add(ValueMap fields) {
    return automationAdd(automationCollection(), std::move(fields), log_);
}

QCoro::Task<void> AutomationService::update(QString id, ValueMap fields) {
    // Checked before doc(id) is built, so an unusable id never becomes part of a document path.
    if (!service_reads::isDocumentId(id)) return automationRefused(log_, u"update"_s);
    return automationLoggedWrite(automationCollection().doc(id).update(fields), log_, u"update"_s);
}

QCoro::Task<void> AutomationService::remove(QString id) {
    if (!service_reads::isDocumentId(id)) return automationRefused(log_, u"delete"_s);
    return automationLoggedWrite(automationCollection().doc(id).remove(), log_, u"delete"_s);
}

void AutomationService::toggleRunOnCi(bool value, const QString& id) {
    // Dropping the task does not stop the write, because a QCoro task starts running when it is
    // called, not when it is awaited.
    auto running = update(id, ValueMap{{u"runOnCI"_s, Value(value)}});
    (void)running;
}

void AutomationService::changeStatus(std::optional<AutomationTestStatus> status, const QString& id) {
    // With no status the field is still sent, holding an empty Value, so the stored status is
    // overwritten and not left as it was.
    auto running = update(id, ValueMap{{u"status"_s, status ? Value(enumName(*status)) : Value()}});
    (void)running;
}

platform::Subscription AutomationService::automationStream(TestsCallback onTests) {
    return record_query::listen<AutomationTest>(automationCollection(), kAutomationServiceClass + u".automationStream"_s,
                                                AutomationTest::fromDocumentSnapshot, log_,
                                                record_query::OnFailure::PassOn, std::move(onTests));
}

bool AutomationService::uploadToDb(const std::function<void()>& onFailure, const std::function<void()>& onSuccess) {
    // The import is not part of this build: the page opens the file chooser and reads nothing.
    (void)onFailure;
    (void)onSuccess;
    return true;
}
