#include "app/model/device_parts.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

DesktopData DesktopData::fromJson(const ValueMap& map) {
    DesktopData data;
    data.lastRunningAt = optionalTimestamp(map, u"lastRunningAt");
    data.shared = boolOr(map, u"shared", false);
    data.logoutTimeoutSeconds = lenientInt(map, u"logoutTimeoutSeconds", 300);
    data.vantorelInstalled = optionalBool(map, u"vantorelInstalled");
    return data;
}

ValueMap DesktopData::forRequest() const {
    return ValueMap{{u"lastRunningAt"_s, optionalValue(lastRunningAt)},
                    {u"shared"_s, shared},
                    {u"logoutTimeoutSeconds"_s, logoutTimeoutSeconds},
                    {u"vantorelInstalled"_s, optionalValue(vantorelInstalled)}};
}

DesktopData DesktopData::copyWith(const Changes& changes) const {
    DesktopData copy = *this;
    if (changes.lastRunningAt) copy.lastRunningAt = changes.lastRunningAt;
    if (changes.shared) copy.shared = *changes.shared;
    if (changes.logoutTimeoutSeconds) copy.logoutTimeoutSeconds = *changes.logoutTimeoutSeconds;
    if (changes.vantorelInstalled) copy.vantorelInstalled = changes.vantorelInstalled;
    return copy;
}

MobileData MobileData::fromJson(const ValueMap& map) {
    MobileData data;
    data.checkIntervalSeconds = lenientInt(map, u"checkIntervalSeconds", 60);
    data.ip = optionalText(map, u"ip");
    data.lastHeartBeatAt = optionalTimestamp(map, u"lastHeartBeatAt");
    data.lastHeartBeatId = optionalText(map, u"lastHeartBeatId");
    data.manufacturer = optionalText(map, u"manufacturer");
    data.nextCheckAt = optionalTimestamp(map, u"nextCheckAt");
    data.payload = optionalMap(map, u"payload");
    data.shared = optionalBool(map, u"shared");
    data.subscribedTopic = optionalText(map, u"subscribedTopic");
    data.fcmToken = optionalText(map, u"fcmToken");
    data.timeForLogout = optionalInteger(map, u"timeForLogout");
    data.isDeviceLocked = optionalBool(map, u"isDeviceLocked");
    data.deviceLockedStateUpdated = optionalTimestamp(map, u"deviceLockedStateUpdated");
    data.iosLocationPermission = optionalBool(map, u"iosLocationPermission");
    data.androidLocationPermission = optionalBool(map, u"androidLocationPermission");
    data.iosNotificationPermission = optionalBool(map, u"iosNotificationPermission");
    data.androidBatteryOptimization = optionalBool(map, u"androidBatteryOptimization");
    data.androidAdminGranted = optionalBool(map, u"androidAdminGranted");
    data.androidGrantedDrawOnTop = optionalBool(map, u"androidGrantedDrawOnTop");
    data.androidUsageStatsGranted = optionalBool(map, u"androidUsageStatsGranted");
    data.androidAccessibilityGranted = optionalBool(map, u"androidAccessibilityGranted");
    data.androidNotificationPermission = optionalBool(map, u"androidNotificationPermission");
    data.androidBlockUninstall = boolOr(map, u"androidBlockUninstall", true);
    data.androidBlockAccessToSettings = boolOr(map, u"androidBlockAccessToSettings", true);
    data.batteryLevel = optionalInteger(map, u"batteryLevel");
    data.iosFamilyControl = optionalBool(map, u"iosFamilyControl");
    data.iosIndividualScreenTimePermission = optionalBool(map, u"iosIndividualScreenTimePermission");
    data.iosBiometricOn = optionalBool(map, u"iosBiometricOn");
    data.vantorelInstalled = optionalBool(map, u"vantorelInstalled");
    return data;
}

ValueMap MobileData::forRequest() const {
    return ValueMap{
        {u"checkIntervalSeconds"_s, checkIntervalSeconds},
        {u"ip"_s, optionalValue(ip)},
        {u"lastHeartBeatAt"_s, optionalValue(lastHeartBeatAt)},
        {u"lastHeartBeatId"_s, optionalValue(lastHeartBeatId)},
        {u"manufacturer"_s, optionalValue(manufacturer)},
        {u"nextCheckAt"_s, optionalValue(nextCheckAt)},
        {u"payload"_s, optionalValue(payload)},
        {u"shared"_s, optionalValue(shared)},
        {u"subscribedTopic"_s, optionalValue(subscribedTopic)},
        {u"fcmToken"_s, optionalValue(fcmToken)},
        {u"timeForLogout"_s, optionalValue(timeForLogout)},
        {u"isDeviceLocked"_s, optionalValue(isDeviceLocked)},
        {u"deviceLockedStateUpdated"_s, optionalValue(deviceLockedStateUpdated)},
        {u"iosLocationPermission"_s, optionalValue(iosLocationPermission)},
        {u"androidLocationPermission"_s, optionalValue(androidLocationPermission)},
        {u"iosNotificationPermission"_s, optionalValue(iosNotificationPermission)},
        {u"androidBatteryOptimization"_s, optionalValue(androidBatteryOptimization)},
        {u"androidAdminGranted"_s, optionalValue(androidAdminGranted)},
        {u"androidGrantedDrawOnTop"_s, optionalValue(androidGrantedDrawOnTop)},
        {u"androidUsageStatsGranted"_s, optionalValue(androidUsageStatsGranted)},
        {u"androidAccessibilityGranted"_s, optionalValue(androidAccessibilityGranted)},
        {u"androidNotificationPermission"_s, optionalValue(androidNotificationPermission)},
        {u"androidBlockUninstall"_s, androidBlockUninstall},
        {u"androidBlockAccessToSettings"_s, androidBlockAccessToSettings},
        {u"batteryLevel"_s, optionalValue(batteryLevel)},
        {u"iosFamilyControl"_s, optionalValue(iosFamilyControl)},
        {u"iosIndividualScreenTimePermission"_s, optionalValue(iosIndividualScreenTimePermission)},
        {u"iosBiometricOn"_s, optionalValue(iosBiometricOn)},
        {u"vantorelInstalled"_s, optionalValue(vantorelInstalled)},
    };
}

MobileData MobileData::copyWith(const Changes& c) const {
    MobileData copy = *this;
    keepOr(copy.checkIntervalSeconds, c.checkIntervalSeconds);
    keepOr(copy.ip, c.ip);
    keepOr(copy.lastHeartBeatAt, c.lastHeartBeatAt);
    keepOr(copy.lastHeartBeatId, c.lastHeartBeatId);
    keepOr(copy.manufacturer, c.manufacturer);
    keepOr(copy.nextCheckAt, c.nextCheckAt);
    keepOr(copy.payload, c.payload);
    keepOr(copy.shared, c.shared);
    keepOr(copy.subscribedTopic, c.subscribedTopic);
    keepOr(copy.fcmToken, c.fcmToken);
    keepOr(copy.timeForLogout, c.timeForLogout);
    keepOr(copy.isDeviceLocked, c.isDeviceLocked);
    keepOr(copy.deviceLockedStateUpdated, c.deviceLockedStateUpdated);
    keepOr(copy.iosLocationPermission, c.iosLocationPermission);
    keepOr(copy.androidLocationPermission, c.androidLocationPermission);
    keepOr(copy.iosNotificationPermission, c.iosNotificationPermission);
    keepOr(copy.androidBatteryOptimization, c.androidBatteryOptimization);
    keepOr(copy.androidAdminGranted, c.androidAdminGranted);
    keepOr(copy.androidGrantedDrawOnTop, c.androidGrantedDrawOnTop);
    keepOr(copy.androidUsageStatsGranted, c.androidUsageStatsGranted);
    keepOr(copy.androidAccessibilityGranted, c.androidAccessibilityGranted);
    keepOr(copy.androidNotificationPermission, c.androidNotificationPermission);
    keepOr(copy.androidBlockUninstall, c.androidBlockUninstall);
    keepOr(copy.androidBlockAccessToSettings, c.androidBlockAccessToSettings);
    keepOr(copy.batteryLevel, c.batteryLevel);
    keepOr(copy.iosFamilyControl, c.iosFamilyControl);
    keepOr(copy.iosIndividualScreenTimePermission, c.iosIndividualScreenTimePermission);
    keepOr(copy.iosBiometricOn, c.iosBiometricOn);
    keepOr(copy.vantorelInstalled, c.vantorelInstalled);
    return copy;
}

namespace {
// A position in degrees: a double, or a whole number stored as an integer.
std::optional<double> degrees(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isNumber()) failKind(key, u"double", *value);
    return *value->asNumber();
}
}  // namespace

DeviceLocationData DeviceLocationData::fromJson(const ValueMap& map) {
    DeviceLocationData data;
    data.ipAddressExternal = optionalText(map, u"ipAddressExternal");
    data.ipAddressInternal = optionalText(map, u"ipAddressInternal");
    data.lat = degrees(map, u"lat");
    data.lan = degrees(map, u"lan");
    return data;
}

ValueMap DeviceLocationData::forRequest() const {
    return ValueMap{{u"ipAddressExternal"_s, optionalValue(ipAddressExternal)},
                    {u"ipAddressInternal"_s, optionalValue(ipAddressInternal)},
                    {u"lat"_s, optionalValue(lat)},
                    {u"lan"_s, optionalValue(lan)}};
}

DeviceLocationData DeviceLocationData::copyWith(const Changes& c) const {
    DeviceLocationData copy = *this;
    keepOr(copy.ipAddressExternal, c.ipAddressExternal);
    keepOr(copy.ipAddressInternal, c.ipAddressInternal);
    keepOr(copy.lat, c.lat);
    keepOr(copy.lan, c.lan);
    return copy;
}

namespace device_session_info {

SessionInfo SessionInfo::fromJson(const ValueMap& map) {
    SessionInfo info;
    info.finished = boolean(map, u"finished");
    info.illegally = boolean(map, u"illegally");
    info.updatedAt = timestamp(map, u"updatedAt");
    return info;
}

ValueMap SessionInfo::forRequest() const {
    return ValueMap{{u"finished"_s, finished}, {u"illegally"_s, illegally}, {u"updatedAt"_s, updatedAt}};
}

SessionInfo SessionInfo::copyWith(const Changes& c) const {
    SessionInfo copy = *this;
    keepOr(copy.finished, c.finished);
    keepOr(copy.illegally, c.illegally);
    keepOr(copy.updatedAt, c.updatedAt);
    return copy;
}

}  // namespace device_session_info
