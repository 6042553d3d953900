/*
 * Turns a message into a request document and starts adding it to a collection of the document
 * store. sendNotification first settles the device and the destination and gives back a text if
 * either is missing; only then does it build the entity and start the write. A write that fails
 * later can no longer reach the caller and shows only in the log.
 */
#include "app/services/notification_service.h"

#include "app/services/corrected_clock.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNotificationServiceClass = u"NotificationService"_s;

// Waits for the add and drops the new document's reference, leaving a plain success or the write's
// error.
QCoro::Task<platform::Expected<void>> addedNotificationRequest(
    QCoro::Task<platform::Expected<platform::firestore::DocumentReference>> add) {
    auto added = co_await std::move(add);
    if (!added) co_return added.error();
    co_return platform::Expected<void>();
}

}  // namespace

NotificationService::NotificationService(GlobalDataHolder& globalDataHolder, FirestoreProvider& firestore,
                                         TimeService& time, LogService& log)
    : globalDataHolder_(globalDataHolder), firestore_(firestore), time_(time), log_(log) {}

QCoro::Task<std::optional<QString>> NotificationService::sendNotification(std::optional<QString> deviceId,
                                                                          QString message, Options options) {
    if (!deviceId) co_return u"Error: unable to send notifications when device id is null"_s;
    // A destination given by the caller wins; the selected account is only the fallback.
    std::optional<QString> destination = options.destination;
    if (!destination) destination = globalDataHolder_.accountId.currentValue();
    if (!destination) co_return u"Destination was not defined"_s;

    NotificationEntity request;
    request.deviceId = *deviceId;
    request.notifyAs = options.notifyAs;
    request.destination = *destination;
    request.message = message;
    request.silentNotify = false;
    // Taken when the request is made, so a write that waits in the queue keeps the time of the
    // call.
    request.sentAt = time_.clock().now();
    request.status = options.status;
    request.ttlSeconds = options.ttlSeconds;
    // Not awaited (the store queues it, offline too), but a failure leaves a trace.
    startLogged(addedNotificationRequest(firestore_.instance().collection(u"notifications"_s).add(request.toMap())),
                log_, kNotificationServiceClass + u".sendNotification",
                service_reads::origin(kNotificationServiceClass, u"sendNotification"_s));
    co_return std::nullopt;
}
