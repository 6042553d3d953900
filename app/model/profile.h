#pragma once

#include "app/model/allowances.h"
#include "app/model/time_slot.h"
#include "app/model/web_manage_mode.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Code points of the Material Icons font.
inline constexpr qint64 kIconCardGiftcard = 0xe8f6;

// The fields of a mode, with a new mode's defaults.
struct ProfileFields {
    std::optional<QString> id;
    QString name;
    QString localizedName;
    bool allowConcurrency = true;
    Allowances allowances{Day(86400, 86400, 900), Day(86400, 86400, 900), Day(86400, 86400, 900),
                          Day(86400, 86400, 900), Day(86400, 86400, 900), Day(86400, 86400, 900),
                          Day(86400, 86400, 900)};
    bool blocked = false;
    QStringList linkedSmartIds;
    double multiplier = 1;
    double illegalMultiplier = 0;
    std::vector<TimeSlot> timeSlots{TimeSlot(TimeSlot::weekdayKeys(), QStringLiteral("06:00:00"),
                                             QStringLiteral("22:00:00"), QStringLiteral("default"))};
    qint64 icon = kIconCardGiftcard;  // a code point of the "MaterialIcons" font
    QColor bgColor = QColor::fromRgba(0xFF008CEA);
    bool restrictApps = false;
    QStringList blockedCategories;
    bool allowApps = false;
    QStringList allowedCategories;
    bool simpleRestrictApps = false;
    bool simpleAllowApps = false;
    QStringList webBlockedDomains;
    QStringList webAllowedDomains;
    QStringList webBlockedCategories{QStringLiteral("adult")};
    QStringList webAllowedCategories;
    WebManageMode webManageMode = WebManageMode::RESTRICT_SOME_WEBSITES;
};

// A mode: which applications and sites a child may use, when and for how long, and
// how its time counts. A document of "accounts/{id}/profiles".
class Profile : public ProfileFields {
public:
    struct Changes {
        // Given as the new value, which may be none, so a copy can clear the id.
        std::optional<std::optional<QString>> id;
        std::optional<QString> name;
        std::optional<QString> localizedName;
        std::optional<bool> allowConcurrency;
        std::optional<Allowances> allowances;
        std::optional<bool> blocked;
        std::optional<QStringList> linkedSmartIds;
        std::optional<double> multiplier;
        std::optional<double> illegalMultiplier;
        std::optional<std::vector<TimeSlot>> timeSlots;
        std::optional<qint64> icon;
        std::optional<QColor> bgColor;
        std::optional<bool> restrictApps;
        std::optional<QStringList> blockedCategories;
        std::optional<bool> allowApps;
        std::optional<QStringList> allowedCategories;
        std::optional<bool> simpleRestrictApps;
        std::optional<bool> simpleAllowApps;
        std::optional<QStringList> webBlockedDomains;
        std::optional<QStringList> webAllowedDomains;
        std::optional<QStringList> webBlockedCategories;
        std::optional<QStringList> webAllowedCategories;
        std::optional<WebManageMode> webManageMode;
    };

    Profile() = default;
    explicit Profile(ProfileFields fields) : ProfileFields(std::move(fields)) {}

    // Never fails: a document that cannot be read gives a placeholder named "Error: "
    // and the failure, linked to nobody, with every other field at its default.
    static Profile fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);

    // The stored map (no id). Refused for a placeholder.
    platform::Expected<platform::ValueMap> forRequest() const;
    // The JSON form, with "id", the slots' and allowances' JSON forms.
    platform::ValueMap toJson() const;

    // A given name is trimmed; a name equal to the localised name's text is stored
    // empty, so the mode keeps following the translation table.
    Profile copyWith(const Changes& changes) const;

    QString displayName() const;
    bool isNameOverridden() const { return !name.trimmed().isEmpty(); }
    AppsManageMode appsManageMode() const;

    // The slots on that weekday, earliest start first (stable).
    std::vector<TimeSlot> getTimeSlots(const QString& weekdayKey) const;
    std::optional<TimeSlot> getTimeslotBySecondsAndWeekDay(qint64 secondOfDay, const QString& weekdayKey) const;
    std::optional<TimeSlot> getCurrentTimeSlot(const QDateTime& dateTime) const;
    std::optional<TimeSlot> getNextTimeSlot(const QDateTime& dateTime) const;
    // The next of the six following days that has slots (its midnight) and its earliest slot.
    std::optional<std::pair<QDateTime, TimeSlot>> nextAnyDayTimeSlot(const QDateTime& dateTime) const;

    bool hasTimeLimit() const;
    bool isAvatarRegistered(const std::optional<QString>& avatarId, const std::optional<QString>& accountId) const;

    const std::optional<QString>& parseFailure() const { return parseFailure_; }
    bool isPlaceholder() const { return parseFailure_.has_value(); }

    // Over 22 fields; not the id.
    friend bool operator==(const Profile& a, const Profile& b);

private:

    std::optional<QString> parseFailure_;
};

size_t qHash(const Profile& profile, size_t seed = 0) noexcept;
