#pragma once

#include "app/model/notification_entity.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class TimeService;

// Asks the back end to push a message to the family's phones or to one phone: a
// request document in "notifications", which the back end delivers.
class NotificationService {
public:
    struct Options {
        std::optional<QString> destination;  // none: the selected account
        NotificationNotifyAs notifyAs = NotificationNotifyAs::ACCOUNT;
        NotificationStatus status = NotificationStatus::PENDING;
        qint64 ttlSeconds = 60;
    };

    NotificationService(GlobalDataHolder& globalDataHolder, FirestoreProvider& firestore, TimeService& time,
                        LogService& log);

    // None once the request is started (the write is not awaited; its failure is
    // logged), else why nothing was sent.
    QCoro::Task<std::optional<QString>> sendNotification(std::optional<QString> deviceId, QString message,
                                                         Options options);
    QCoro::Task<std::optional<QString>> sendNotification(std::optional<QString> deviceId, QString message) {
        return sendNotification(std::move(deviceId), std::move(message), Options{});
    }

private:
    GlobalDataHolder& globalDataHolder_;
    FirestoreProvider& firestore_;
    TimeService& time_;
    LogService& log_;
};
