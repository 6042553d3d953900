/*
 * Stores release notifications in their own Firestore collection and streams them live, ordered by
 * platform. Writes share one path: the public method builds the store's task, and logged awaits
 * it, logs a failure and gives the caller a bool. An update or remove with an unusable id stops
 * before the store is touched, with a log entry and false.
 */
#include "app/services/release_notification_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kReleaseNotificationServiceClass = u"ReleaseNotificationService"_s;

// Turns the result of add into a plain success or error, the form logged accepts; what the store
// returned for the new document is not passed on.
QCoro::Task<platform::Expected<void>> releaseNotificationAdd(platform::firestore::CollectionReference collection,
                                                             ValueMap fields) {
    auto adding = collection.add(fields);
    auto added = co_await std::move(adding);
    if (!added) co_return added.error();
    co_return platform::Expected<void>();
}

}  // namespace

ReleaseNotificationService::ReleaseNotificationService(FirestoreProvider& firestore, LogService& log)
    : firestore_(firestore), log_(log) {}

platform::firestore::CollectionReference ReleaseNotificationService::collection() const {
    return firestore_.instance().collection(u"release_notification"_s);
}

// `methodName` only labels the log entry and its origin, so it has to be passed by each caller;
// remove passes "delete".
QCoro::Task<bool> ReleaseNotificationService::logged(QCoro::Task<platform::Expected<void>> write,
                                                     QString methodName) {
    // The service outlives every page, so `log_` is still there when the write ends.
    LogService& log = log_;
    auto done = co_await std::move(write);
    if (done) co_return true;
    log.error(kReleaseNotificationServiceClass + u'.' + methodName + u": "_s + done.error().message,
              origin(kReleaseNotificationServiceClass, methodName));
    co_return false;
}

// The notification is converted to its fields before the write task is made, so the task does not
// refer to the `notification` parameter, which ends with this call.
QCoro::Task<bool> ReleaseNotificationService::add(ReleaseNotification notification) {
    return logged(releaseNotificationAdd(collection(), notification.forRequest()), u"add"_s);
}

// Takes raw fields where add takes a whole notification: Firestore changes just the named fields
// and leaves the others as they are.
QCoro::Task<bool> ReleaseNotificationService::update(QString id, ValueMap fields) {
    if (!service_reads::isDocumentId(id)) {
        log_.error(kReleaseNotificationServiceClass + u".update: no usable id"_s,
                   origin(kReleaseNotificationServiceClass, u"update"_s));
        // Callers await the same kind of task on both paths, so a bad id looks to them like a
        // refused write.
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    return logged(collection().doc(id).update(fields), u"update"_s);
}

QCoro::Task<bool> ReleaseNotificationService::remove(QString id) {
    if (!service_reads::isDocumentId(id)) {
        log_.error(kReleaseNotificationServiceClass + u".delete: no usable id"_s,
                   origin(kReleaseNotificationServiceClass, u"delete"_s));
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    // Firestore treats removing a document that does not exist as a success, so true does not
    // prove that a notification was there.
    return logged(collection().doc(id).remove(), u"delete"_s);
}

// Ordering by "platformId" also filters: Firestore leaves out documents that lack the field, so a
// notification stored without it does not reach the listener.
platform::Subscription ReleaseNotificationService::releaseNotificationsStream(NotificationsCallback onNotifications) {
    return service_reads::listenList<ReleaseNotification>(
        collection().orderBy(u"platformId"_s),
        kReleaseNotificationServiceClass + u".releaseNotificationsStream"_s, ReleaseNotification::read, log_,
        origin(kReleaseNotificationServiceClass, u"releaseNotificationsStream"_s), std::move(onNotifications));
}
