#pragma once

#include "app/utils/enum_support.h"
#include "platform/value/value.h"

#include <QString>

KESTROVA_ENUM(NotificationStatus, ASAP, PENDING)
KESTROVA_ENUM(NotificationNotifyAs, ACCOUNT, ANDROID, IOS)
// Marks requests of the local-notification service; never stored.
KESTROVA_ENUM(NotificationType, SCHEDULED, POSTPONED)

// A request to notify a device, added once to "notifications" and left to the back end.
class NotificationEntity {
public:
    // The enumerations are written as their names in lower case ("account", "pending").
    platform::ValueMap toMap() const;

    QString deviceId;
    NotificationNotifyAs notifyAs = NotificationNotifyAs::ACCOUNT;
    QString destination;
    QString message;
    bool silentNotify = false;
    platform::Timestamp sentAt;
    NotificationStatus status = NotificationStatus::PENDING;
    qint64 ttlSeconds = 60;
};
