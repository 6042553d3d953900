#pragma once

#include "app/enum/user_type.h"
#include "app/model/notification_settings.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <optional>

// A person who signs in: a document of "users". The PIN is kept in the stored form
// other clients share (Base64 of its UTF-8 bytes); it is a secret and never appears
// in logs or texts.
class User {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<platform::ValueMap> accountsMap;
        std::optional<platform::ValueMap> avatarsMap;
        std::optional<QString> deviceToken;
        // Given as the new value, which may be none, so a copy can clear them.
        std::optional<std::optional<QString>> email;
        std::optional<std::optional<QString>> googleId;
        std::optional<platform::ValueMap> metadata;
        std::optional<QString> name;
        std::optional<QString> pin;
        std::optional<double> timezoneOffsetHours;
        std::optional<double> notificationsIntervalSeconds;
        std::optional<SessionNotificationsSettings> sessionNotificationsSettings;
        std::optional<NotificationSettings> notificationsToReceive;
        std::optional<NotificationSettings> notificationsToGenerate;
        std::optional<EmailNotificationSettings> emailNotificationSettings;
        std::optional<qint64> stepsPerToken;
        std::optional<AppRatingData> appRatingData;
    };

    User(QString id, NotificationSettings notificationsToReceive, NotificationSettings notificationsToGenerate,
         SessionNotificationsSettings sessionNotificationsSettings)
        : id(std::move(id)),
          sessionNotificationsSettings(sessionNotificationsSettings),
          notificationsToReceive(std::move(notificationsToReceive)),
          notificationsToGenerate(std::move(notificationsToGenerate)) {}

    // A new user of that role, as the add-user dialog starts from.
    static User getInstance(const QString& id, UserType userType);

    // No guard: a mistyped document is an Error for the caller. An unreadable PIN only
    // leaves the user without one.
    static platform::Expected<User> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);

    // Every key, nulls included; the e-mail lower-cased and the PIN in its stored form.
    platform::ValueMap forRequest() const;

    User copyWith(const Changes& changes) const;

    // The stored PIN form: none for an absent or blank PIN, else Base64 of the UTF-8 bytes.
    static std::optional<QString> encode(const std::optional<QString>& pin);
    // The PIN of a stored form; none when it is not valid Base64 of valid UTF-8.
    static std::optional<QString> decode(const QString& stored);

    bool emailVerified() const { return metadataIsTrue(u"emailConfirmed"); }
    bool isDashboardCoachMarkShownMobile() const { return metadataIsTrue(u"dashboardCoachMarkShownMobile"); }
    bool isDashboardCoachMarkShownDesktop() const { return metadataIsTrue(u"dashboardCoachMarkShownDesktop"); }

    // Every field but the id.
    friend bool operator==(const User& a, const User& b);

    QString id;
    platform::ValueMap accountsMap;
    platform::ValueMap avatarsMap;
    std::optional<QString> deviceToken;
    std::optional<QString> email;
    std::optional<QString> googleId;
    std::optional<platform::ValueMap> metadata;
    QString name;
    std::optional<QString> pin;
    double timezoneOffsetHours = 0;
    double notificationsIntervalSeconds = 900;
    SessionNotificationsSettings sessionNotificationsSettings;
    NotificationSettings notificationsToReceive;
    NotificationSettings notificationsToGenerate;
    EmailNotificationSettings emailNotificationSettings;
    qint64 stepsPerToken = 500;
    AppRatingData appRatingData;

private:
    bool metadataIsTrue(QStringView key) const;
};
