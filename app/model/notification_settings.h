#pragma once

#include "app/enum/user_type.h"
#include "app/utils/enum_support.h"
#include "platform/value/value.h"

#include <QString>
#include <optional>

// The records a user document embeds. Their readers have no guard: a mistyped value
// raises RecordFormatError, which reaches the caller of the user parser.

// Which side a NotificationSettings describes when defaults are built; not stored.
KESTROVA_ENUM(NotificationSettingsType, RECEIVE, GENERATE)

// "sessionNotificationsSettings".
class SessionNotificationsSettings {
public:
    struct Changes {
        std::optional<bool> sessionStartNotify;
        std::optional<bool> startUsingTokensNotify;
    };

    static SessionNotificationsSettings fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    SessionNotificationsSettings copyWith(const Changes& changes) const;

    friend bool operator==(const SessionNotificationsSettings&, const SessionNotificationsSettings&) = default;

    bool sessionStartNotify = true;
    bool startUsingTokensNotify = true;
};

// "emailNotificationSettings".
class EmailNotificationSettings {
public:
    struct Changes {
        std::optional<bool> dailySummary;
        std::optional<bool> unhealthyDevices;
        std::optional<bool> systemActivities;
    };

    static EmailNotificationSettings fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    EmailNotificationSettings copyWith(const Changes& changes) const;

    friend bool operator==(const EmailNotificationSettings&, const EmailNotificationSettings&) = default;

    bool dailySummary = true;
    bool unhealthyDevices = true;
    bool systemActivities = true;
};

// "appRatingData": the state of the application-rating prompt.
class AppRatingData {
public:
    struct Changes {
        std::optional<bool> leftAppStoreReview;
        std::optional<qint64> approvedActivities;
        std::optional<qint64> initialPromptRating;
        std::optional<QString> followUpPromptDate;
    };

    static AppRatingData fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    AppRatingData copyWith(const Changes& changes) const;

    friend bool operator==(const AppRatingData&, const AppRatingData&) = default;

    bool leftAppStoreReview = false;
    qint64 approvedActivities = 0;
    std::optional<qint64> initialPromptRating;
    std::optional<QString> followUpPromptDate;
};

// "notificationsToReceive" and "notificationsToGenerate".
class NotificationSettings {
public:
    struct Changes {
        std::optional<bool> illegalUsageNotify;
        std::optional<bool> deviceOfflineNotify;
        std::optional<bool> tamperingDetectNotify;
        std::optional<platform::Timestamp> suppressNotificationsUntil;
        std::optional<qint64> deviceOfflineNotificationDelay;
    };

    static NotificationSettings fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    NotificationSettings copyWith(const Changes& changes) const;

    // A parent receives word of illegal use, offline devices and tampering and
    // generates nothing; a child's devices report going offline (after 3600 s) and
    // tampering, and the child receives nothing.
    static NotificationSettings getDefaultSettings(UserType userType, NotificationSettingsType type);

    friend bool operator==(const NotificationSettings&, const NotificationSettings&) = default;

    bool illegalUsageNotify = false;
    bool deviceOfflineNotify = false;
    bool tamperingDetectNotify = false;
    std::optional<platform::Timestamp> suppressNotificationsUntil;
    qint64 deviceOfflineNotificationDelay = 3600;
};
