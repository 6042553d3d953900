#pragma once

#include "app/enum/user_type.h"
#include "app/model/activity_reward.h"
#include "app/model/allowances.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The fields of an avatar. `allowances` and `allowCreateCustomActivities` follow the
// user type unless given.
struct AvatarFields {
    QString id;
    std::optional<Allowances> allowances;
    qint64 debitMoney = 0;
    qint64 debitTokens = 0;
    QString groupId;
    std::optional<QString> img;
    std::optional<QColor> bgColor;
    double multiplier = 1;
    QString name;
    QString avatarInitial;
    ActivityReward pointsObj;
    double timezoneOffsetHours = 0;
    qint64 trustLevel = 10;
    QString userId;
    double illegalMultiplier = 1;
    UserType userType = UserType::CHILD;
    double tokenTimeRate = 5;
    bool autoLockOnDevice = false;
    qint64 autoLockTimeoutSeconds = 86400;
    std::optional<bool> allowCreateCustomActivities;
};

// A family member whose screen time is managed: a document of "accounts/{id}/avatars".
class Avatar {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<Allowances> allowances;
        std::optional<qint64> debitMoney;
        std::optional<qint64> debitTokens;
        std::optional<QString> groupId;
        // Given as the new value, which may be none, so a copy can clear the picture.
        std::optional<std::optional<QString>> img;
        std::optional<QColor> bgColor;
        std::optional<double> multiplier;
        std::optional<QString> name;
        std::optional<QString> avatarInitial;
        std::optional<ActivityReward> pointsObj;
        std::optional<double> timezoneOffsetHours;
        std::optional<qint64> trustLevel;
        std::optional<QString> userId;
        std::optional<double> illegalMultiplier;
        std::optional<UserType> userType;
        std::optional<double> tokenTimeRate;
        std::optional<bool> autoLockOnDevice;
        std::optional<qint64> autoLockTimeoutSeconds;
        std::optional<bool> allowCreateCustomActivities;
    };

    // The translucent blue of a new avatar's picture.
    static QColor defaultColor();

    explicit Avatar(AvatarFields fields = {});

    // Never fails: a document that cannot be read gives a child placeholder named
    // "Error: " and the failure, every other field at its default.
    static Avatar fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);

    // The stored map (no id). Refused for a placeholder, which would replace the real
    // document (balance included) with defaults.
    platform::Expected<platform::ValueMap> forRequest() const;
    // The stored map with "id" first, where an avatar is JSON-encoded.
    platform::ValueMap toJson() const;

    Avatar copyWith(const Changes& changes) const;

    static QString getSmartId(const QString& avatarId) { return QStringLiteral("avat_") + avatarId; }
    QString smartId() const { return getSmartId(id); }
    // The text with its first "avat_" removed, wherever it stands.
    static QString extractIdFromSmartId(const QString& smartId);

    bool isAdmin() const { return userType == UserType::ACCOUNT_MANAGER; }
    bool isTrusted() const { return userType == UserType::TRUSTED_CHILD; }
    bool isCustomCloudImage() const;
    QString getInitials() const;

    const std::optional<QString>& parseFailure() const { return parseFailure_; }
    bool isPlaceholder() const { return parseFailure_.has_value(); }

    QString toString() const;

    // Every field but the id.
    friend bool operator==(const Avatar& a, const Avatar& b);

    QString id;
    Allowances allowances;
    qint64 debitMoney;
    qint64 debitTokens;
    QString groupId;
    std::optional<QString> img;
    QColor bgColor;
    double multiplier;
    QString name;
    QString avatarInitial;
    ActivityReward pointsObj;
    double timezoneOffsetHours;
    qint64 trustLevel;
    QString userId;
    double illegalMultiplier;
    UserType userType;
    double tokenTimeRate;
    bool autoLockOnDevice;
    qint64 autoLockTimeoutSeconds;
    bool allowCreateCustomActivities;

private:
    std::optional<QString> parseFailure_;
};

size_t qHash(const Avatar& avatar, size_t seed = 0) noexcept;

namespace AvatarListExtension {

// The instant of each (avatar id, device id)'s last session; none when none was found.
using LastSessions = QHash<std::pair<QString, QString>, std::optional<platform::Timestamp>>;

// Orders the avatars for the user-selection screens: the one seen last (on the given
// device, else anywhere) first, those never seen after, parents before children.
// Without the map or the device id, the list comes back as it was.
std::vector<Avatar> sortByLastSession(const std::vector<Avatar>& avatars, const LastSessions* lastSessions,
                                      const std::optional<QString>& deviceId);

}  // namespace AvatarListExtension
