#pragma once

#include "app/enum/device_health.h"
#include "app/enum/platform_enum.h"
#include "app/model/device_os_image.h"
#include "app/model/device_parts.h"
#include "app/model/session_status.h"
#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// Who uses a device; stored by name.
KESTROVA_ENUM(DeviceUsageType, ONLY_PARENT, ONLY_CHILD, MIXED)
// The accuracy asked of location tracking; stored by name.
KESTROVA_ENUM(LocationAccuracyTier, HIGH, BALANCED, LOW_POWER)

inline QString name(DeviceUsageType type) { return enumName(type); }
inline QString name(LocationAccuracyTier tier) { return enumName(tier); }
// The value whose name equals the text without regard to case, or none.
inline std::optional<DeviceUsageType> toDeviceUsageType(QStringView text) { return parseEnumByName<DeviceUsageType>(text); }
inline std::optional<LocationAccuracyTier> toLocationAccuracyTier(QStringView text) {
    return parseEnumByName<LocationAccuracyTier>(text);
}
// Localised titles: page "mobile_setup_device" for the usage types, "page_device_view"
// for the accuracy tiers.
QString title(DeviceUsageType type);
QString subtitle(DeviceUsageType type);
QString title(LocationAccuracyTier tier);

// The fields of a device, with the values a new record starts from.
struct DeviceFields {
    QString id;
    QStringList accountIds;
    std::optional<DesktopData> desktopData;
    std::optional<QString> lastAppVersion;
    std::optional<QString> lastSignedAccountId;
    std::optional<QString> lastSignedAvatarId;
    std::optional<QString> lastSignedUserId;
    platform::ValueMap logging;
    // Shared, not copied: these parts compare by identity.
    std::shared_ptr<const DeviceLocationData> locationData;
    std::optional<MobileData> mobileData;
    QString name;
    std::optional<QString> model;
    std::optional<QString> screenSize;
    std::optional<QString> pairingCode;
    QString platform;
    QString platformVersion;
    std::optional<QString> pushEndTime;
    std::optional<QString> pushStartTime;
    std::optional<QString> unlockPin;
    bool uploadLog = false;
    platform::ValueList usersBlackList;
    std::shared_ptr<const device_session_info::SessionInfo> lastSessionInfo;
    bool childDevice = true;
    std::optional<platform::Timestamp> updatedAt;
    bool ignoreMisconfiguration = false;
    std::optional<QString> legacyId;
    std::optional<bool> enableTimeTracking;
    std::optional<bool> enableAppBlocking;
    std::optional<qint64> backupBlockDelayMinutes;
    LocationAccuracyTier locationAccuracyTier = LocationAccuracyTier::HIGH;
    std::optional<bool> enableInAppNotification;
    std::optional<qint64> timeOffset;
    std::optional<QString> timezone;
    bool customTimeZone = false;
    std::optional<QString> systemTimezone;
    std::optional<platform::Timestamp> systemTimezoneUpdatedAt;
    std::optional<QString> acceptedSystemTimezone;
    DeviceUsageType deviceUsageType = DeviceUsageType::ONLY_PARENT;
};

// One paired computer, phone, tablet or set-top box of a family: a document of the
// top-level collection "devices" whose id is the device id.
class Device : public DeviceFields {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QStringList> accountIds;
        std::optional<DesktopData> desktopData;
        std::optional<QString> lastAppVersion;
        std::optional<QString> lastSignedAccountId;
        std::optional<QString> lastSignedAvatarId;
        std::optional<QString> lastSignedUserId;
        std::optional<platform::ValueMap> logging;
        std::shared_ptr<const DeviceLocationData> locationData;
        std::optional<MobileData> mobileData;
        std::optional<QString> name;
        std::optional<QString> model;
        std::optional<QString> screenSize;
        std::optional<QString> pairingCode;
        std::optional<QString> platform;
        std::optional<QString> platformVersion;
        std::optional<QString> pushEndTime;
        std::optional<QString> pushStartTime;
        std::optional<QString> unlockPin;
        std::optional<bool> uploadLog;
        std::optional<platform::ValueList> usersBlackList;
        std::shared_ptr<const device_session_info::SessionInfo> lastSessionInfo;
        std::optional<bool> childDevice;
        std::optional<platform::Timestamp> updatedAt;
        std::optional<bool> ignoreMisconfiguration;
        std::optional<QString> legacyId;
        std::optional<bool> enableTimeTracking;
        std::optional<bool> enableAppBlocking;
        std::optional<qint64> backupBlockDelayMinutes;
        std::optional<LocationAccuracyTier> locationAccuracyTier;
        std::optional<bool> enableInAppNotification;
        std::optional<qint64> timeOffset;
        std::optional<QString> timezone;
        std::optional<bool> customTimeZone;
        std::optional<QString> systemTimezone;
        std::optional<platform::Timestamp> systemTimezoneUpdatedAt;
        std::optional<QString> acceptedSystemTimezone;
        std::optional<DeviceUsageType> deviceUsageType;
    };

    Device() = default;
    explicit Device(DeviceFields fields) : DeviceFields(std::move(fields)) {}

    // Never fails: a document that cannot be read gives a placeholder named "Error: "
    // and the failure. `now` (the corrected clock) ends the debug-logging entries the
    // document lacks.
    static Device fromDocumentSnapshot(const QString& id, const platform::ValueMap& map, platform::Timestamp now);

    // This computer as the host describes it, when it is set up as a new device. No
    // guard: a bad description is an Error for the caller.
    static platform::Expected<Device> fromDeviceInfo(const platform::ValueMap& info, platform::Timestamp now);

    // The logging map completed with the six debug categories it lacks, each
    // {"duration": 60, "endTime": endTime}; existing entries keep their place and value.
    static platform::ValueMap defaultLoggingTime(platform::Timestamp endTime, const platform::ValueMap& logging);

    // The 37 keys written to "devices/{id}", explicit nulls included, never "updatedAt".
    // Refused for a placeholder, which would replace the real document with defaults.
    platform::Expected<platform::ValueMap> forRequest() const;

    // Absent changes keep the current value; a copy of a placeholder stays one.
    Device copyWith(const Changes& changes) const;

    // Rules derived from the record (device_status_rules.cpp). Those that depend on the
    // time take the corrected clock; the ...At forms take its reading.
    PlatformEnum getPlatform() const;
    bool isIos() const;
    bool isAndroid() const;
    bool isMacOS() const;
    bool isWindows() const;
    bool isKestrovaBox() const;
    bool isMobile() const;
    bool isDesktop() const;
    // Tracking (blocking) is on when switched on, or unset on a child's device.
    bool isTrackingOn() const;
    bool isBlockingOn() const;
    bool isNotificationsOn() const;
    std::optional<platform::Timestamp> getLastActiveTime() const;
    // The rules that depend on the time take the corrected clock's now from the caller.
    bool isOnlineAt(const platform::Timestamp& now) const;
    DeviceHealth getHealthAt(const platform::Timestamp& now) const;
    bool isBiometricReleased() const;
    bool isNotificationPermissionGranted() const;
    std::optional<bool> vantorelInstalled() const;
    QString getSessionStatusAt(const platform::Timestamp& now, const QDateTime& localNow, const QString& language) const;
    SessionStatusEnum getSessionStatusEnumAt(const platform::Timestamp& now) const;
    bool hasTimezoneMismatch(const platform::Timestamp& at) const;
    bool isTimezoneMismatchAccepted() const;
    bool needsTimezoneAttention(const platform::Timestamp& at) const;
    DeviceOsImage getOsImage(const std::optional<QColor>& color = {}, const std::optional<double>& height = {}) const;
    QString getAppVersion() const;
    template <typename AvatarT>
    std::vector<AvatarT> getLastSignedAvatar(const std::vector<AvatarT>& avatars) const {
        std::vector<AvatarT> signedIn;
        for (const AvatarT& avatar : avatars)
            if (lastSignedAvatarId && avatar.id == *lastSignedAvatarId) signedIn.push_back(avatar);
        return signedIn;
    }

    // The failure text when this is the placeholder of a document that failed to parse.
    const std::optional<QString>& parseFailure() const { return parseFailure_; }
    bool isPlaceholder() const { return parseFailure_.has_value(); }

    // Over 33 fields: not legacyId, backupBlockDelayMinutes, timeOffset, timezone or
    // customTimeZone; the location and last-session parts by identity.
    friend bool operator==(const Device& a, const Device& b);

private:
    std::optional<QString> parseFailure_;
};

size_t qHash(const Device& device, size_t seed = 0) noexcept;
