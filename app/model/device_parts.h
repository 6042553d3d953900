#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// The four maps a device document embeds. Their readers have no guard of their own:
// a failure propagates (as RecordFormatError) and makes the enclosing device read give
// its placeholder.

// "desktopData": what the desktop application keeps about the computer.
class DesktopData {
public:
    struct Changes {
        std::optional<platform::Timestamp> lastRunningAt;
        std::optional<bool> shared;
        std::optional<qint64> logoutTimeoutSeconds;
        std::optional<bool> vantorelInstalled;
    };

    static DesktopData fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    DesktopData copyWith(const Changes& changes) const;

    friend bool operator==(const DesktopData&, const DesktopData&) = default;

    std::optional<platform::Timestamp> lastRunningAt;
    bool shared = false;
    qint64 logoutTimeoutSeconds = 300;
    std::optional<bool> vantorelInstalled;
};

// "mobileData": what the mobile application and the set-top box keep.
class MobileData {
public:
    struct Changes {
        std::optional<qint64> checkIntervalSeconds;
        std::optional<QString> ip;
        std::optional<platform::Timestamp> lastHeartBeatAt;
        std::optional<QString> lastHeartBeatId;
        std::optional<QString> manufacturer;
        std::optional<platform::Timestamp> nextCheckAt;
        std::optional<platform::ValueMap> payload;
        std::optional<bool> shared;
        std::optional<QString> subscribedTopic;
        std::optional<QString> fcmToken;
        std::optional<qint64> timeForLogout;
        std::optional<bool> isDeviceLocked;
        std::optional<platform::Timestamp> deviceLockedStateUpdated;
        std::optional<bool> iosLocationPermission;
        std::optional<bool> androidLocationPermission;
        std::optional<bool> iosNotificationPermission;
        std::optional<bool> androidBatteryOptimization;
        std::optional<bool> androidAdminGranted;
        std::optional<bool> androidGrantedDrawOnTop;
        std::optional<bool> androidUsageStatsGranted;
        std::optional<bool> androidAccessibilityGranted;
        std::optional<bool> androidNotificationPermission;
        std::optional<bool> androidBlockUninstall;
        std::optional<bool> androidBlockAccessToSettings;
        std::optional<qint64> batteryLevel;
        std::optional<bool> iosFamilyControl;
        std::optional<bool> iosIndividualScreenTimePermission;
        std::optional<bool> iosBiometricOn;
        std::optional<bool> vantorelInstalled;
    };

    static MobileData fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    MobileData copyWith(const Changes& changes) const;

    friend bool operator==(const MobileData&, const MobileData&) = default;

    qint64 checkIntervalSeconds = 60;
    std::optional<QString> ip;
    std::optional<platform::Timestamp> lastHeartBeatAt;
    std::optional<QString> lastHeartBeatId;
    std::optional<QString> manufacturer;
    std::optional<platform::Timestamp> nextCheckAt;
    std::optional<platform::ValueMap> payload;
    std::optional<bool> shared;
    std::optional<QString> subscribedTopic;
    std::optional<QString> fcmToken;
    std::optional<qint64> timeForLogout;
    std::optional<bool> isDeviceLocked;
    std::optional<platform::Timestamp> deviceLockedStateUpdated;
    std::optional<bool> iosLocationPermission;
    std::optional<bool> androidLocationPermission;
    std::optional<bool> iosNotificationPermission;
    std::optional<bool> androidBatteryOptimization;
    std::optional<bool> androidAdminGranted;
    std::optional<bool> androidGrantedDrawOnTop;
    std::optional<bool> androidUsageStatsGranted;
    std::optional<bool> androidAccessibilityGranted;
    std::optional<bool> androidNotificationPermission;
    bool androidBlockUninstall = true;
    bool androidBlockAccessToSettings = true;
    std::optional<qint64> batteryLevel;
    std::optional<bool> iosFamilyControl;
    std::optional<bool> iosIndividualScreenTimePermission;
    std::optional<bool> iosBiometricOn;
    std::optional<bool> vantorelInstalled;
};

// "locationData": the device's network addresses and position. Compared by identity
// only (devices hold it shared, so a copy of a device still equals the original).
class DeviceLocationData {
public:
    struct Changes {
        std::optional<QString> ipAddressExternal;
        std::optional<QString> ipAddressInternal;
        std::optional<double> lat;
        std::optional<double> lan;
    };

    // A whole-number position (48) is read as the double it stands for: other clients
    // store whole degrees as integers, and refusing them would lose the whole device.
    static DeviceLocationData fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    DeviceLocationData copyWith(const Changes& changes) const;

    std::optional<QString> ipAddressExternal;
    std::optional<QString> ipAddressInternal;
    std::optional<double> lat;
    std::optional<double> lan;  // the longitude, stored under "lan"
};

namespace device_session_info {

// "lastSessionInfo": the back end's summary of the device's latest session. Compared
// by identity only, like DeviceLocationData.
class SessionInfo {
public:
    struct Changes {
        std::optional<bool> finished;
        std::optional<bool> illegally;
        std::optional<platform::Timestamp> updatedAt;
    };

    static SessionInfo fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    SessionInfo copyWith(const Changes& changes) const;

    bool finished = false;
    bool illegally = false;
    platform::Timestamp updatedAt;
};

}  // namespace device_session_info
