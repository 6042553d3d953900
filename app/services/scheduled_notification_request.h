#pragma once

#include "app/model/notification_entity.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

// A reminder to plan on this computer, built by whoever decides what to remind.
struct ScheduledNotificationRequest {
    QString notificationKey;  // the notification's identifier on the host
    QString title;            // the build's prefix is added when it is shown
    QString body;
    QDateTime scheduledAt;
    NotificationType type = NotificationType::SCHEDULED;
    std::map<QString, std::optional<QString>> payload;  // handed back when the user answers
    std::optional<QString> parentScheduleId;            // group key: one schedule's reminders go together
    bool showCompleteAction = false;
};
