#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// Keeps of a map only its text entries: what a notification's payload may carry.
// Anything but a map gives the empty map.
platform::ValueMap reducedNotificationPayload(const platform::Value& payload);

// A reminder the App asked to show at a later moment, as the host keeps it.
struct ScheduledNotification {
    QString id;
    QString title;
    QString body;
    qint64 atMillis = 0;  // since the epoch, UTC
    QString channelKey;
    std::optional<QString> groupKey;
    platform::ValueMap payload;  // text entries only
    bool showCompleteAction = false;

    platform::Value toValue() const;
    // Empty when the stored form is damaged.
    static std::optional<ScheduledNotification> fromValue(const platform::Value& stored);

    friend bool operator==(const ScheduledNotification&, const ScheduledNotification&) = default;
};

// The titles of the reminder buttons; the latest request's titles apply to every reminder.
struct NotificationButtonTitles {
    QString complete;
    QString postpone15;
    QString postpone60;

    friend bool operator==(const NotificationButtonTitles&, const NotificationButtonTitles&) = default;
};
