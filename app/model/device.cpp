#include "app/model/device.h"

#include "app/model/record_fields.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

QString title(DeviceUsageType type) {
    switch (type) {
    case DeviceUsageType::ONLY_PARENT: return locText(u"mobile_setup_device"_s, u"only_parent_title"_s);
    case DeviceUsageType::ONLY_CHILD: return locText(u"mobile_setup_device"_s, u"only_child_title"_s);
    case DeviceUsageType::MIXED: return locText(u"mobile_setup_device"_s, u"both_title"_s);
    }
    return {};
}

QString subtitle(DeviceUsageType type) {
    switch (type) {
    case DeviceUsageType::ONLY_PARENT: return locText(u"mobile_setup_device"_s, u"only_parent_subtitle"_s);
    case DeviceUsageType::ONLY_CHILD: return locText(u"mobile_setup_device"_s, u"only_child_subtitle"_s);
    case DeviceUsageType::MIXED: return locText(u"mobile_setup_device"_s, u"both_subtitle"_s);
    }
    return {};
}

QString title(LocationAccuracyTier tier) {
    switch (tier) {
    case LocationAccuracyTier::HIGH: return locText(u"page_device_view"_s, u"location_accuracy_high"_s);
    case LocationAccuracyTier::BALANCED: return locText(u"page_device_view"_s, u"location_accuracy_balanced"_s);
    case LocationAccuracyTier::LOW_POWER: return locText(u"page_device_view"_s, u"location_accuracy_low_power"_s);
    }
    return {};
}


ValueMap Device::defaultLoggingTime(Timestamp endTime, const ValueMap& logging) {
    ValueMap completed = logging;
    for (const auto& category : {u"networkingDebug"_s, u"sessionDebug"_s, u"activityDebug"_s, u"appBlocking"_s,
                                 u"localDebug"_s, u"ioWebSocketDebug"_s})
        if (!completed.contains(category))
            completed.insert(category, ValueMap{{u"duration"_s, 60}, {u"endTime"_s, endTime}});
    return completed;
}

namespace {

bool isTrue(const ValueMap& map, QStringView key) { return map.value(key).asBool() == true; }

DeviceUsageType derivedUsageType(const ValueMap& map, const std::optional<MobileData>& mobile,
                                 const std::optional<DesktopData>& desktop) {
    if (!isTrue(map, u"enableTimeTracking") || !isTrue(map, u"enableAppBlocking") ||
        !isTrue(map, u"enableInAppNotification"))
        return DeviceUsageType::ONLY_PARENT;
    const bool shared = (mobile && mobile->shared == true) || (desktop && desktop->shared);
    return shared ? DeviceUsageType::MIXED : DeviceUsageType::ONLY_CHILD;
}

Device placeholder(const QString& id, const QString& failure) {
    DeviceFields fields;
    fields.id = id;
    fields.name = u"Error: "_s + failure;
    fields.pushStartTime = u"23:00:00"_s;
    fields.pushEndTime = u"07:00:00"_s;
    return Device(std::move(fields));
}

}  // namespace

Device Device::fromDocumentSnapshot(const QString& id, const ValueMap& map, Timestamp now) {
    try {
        DeviceFields f;
        f.id = id;
        if (auto mobile = optionalMap(map, u"mobileData")) f.mobileData = MobileData::fromJson(*mobile);
        if (auto desktop = optionalMap(map, u"desktopData")) f.desktopData = DesktopData::fromJson(*desktop);
        const auto storedUsage = optionalText(map, u"deviceUsageType");
        const auto usage = storedUsage ? toDeviceUsageType(*storedUsage) : std::nullopt;
        f.deviceUsageType = usage ? *usage : derivedUsageType(map, f.mobileData, f.desktopData);

        f.accountIds = textList(map, u"accountIds");
        f.lastAppVersion = textOr(map, u"lastAppVersion", QString());
        f.lastSignedAccountId = optionalText(map, u"lastSignedAccountId");
        f.lastSignedAvatarId = optionalText(map, u"lastSignedAvatarId");
        f.lastSignedUserId = optionalText(map, u"lastSignedUserId");
        f.logging = defaultLoggingTime(now, optionalMap(map, u"logging").value_or(ValueMap()));
        if (auto location = optionalMap(map, u"locationData"))
            f.locationData = std::make_shared<const DeviceLocationData>(DeviceLocationData::fromJson(*location));
        f.name = text(map, u"name");
        f.model = optionalText(map, u"model");
        f.screenSize = optionalText(map, u"screenSize");
        f.pairingCode = optionalText(map, u"pairingCode");
        f.platform = map.value(u"platform").toString().trimmed().toLower();
        f.platformVersion = textOr(map, u"platformVersion", QString());
        f.unlockPin = textOr(map, u"unlockPin", QString());
        f.usersBlackList = optionalList(map, u"usersBlackList").value_or(platform::ValueList());
        f.pushStartTime = optionalText(map, u"pushStartTime");
        f.pushEndTime = optionalText(map, u"pushEndTime");
        f.uploadLog = boolOr(map, u"uploadLog", false);
        if (auto session = optionalMap(map, u"lastSessionInfo"))
            f.lastSessionInfo = std::make_shared<const device_session_info::SessionInfo>(
                device_session_info::SessionInfo::fromJson(*session));
        f.childDevice = boolOr(map, u"childDevice", true);
        f.updatedAt = optionalTimestamp(map, u"updatedAt");
        f.ignoreMisconfiguration = boolOr(map, u"ignoreMisconfiguration", false);
        f.legacyId = optionalText(map, u"legacyId");
        f.enableTimeTracking = optionalBool(map, u"enableTimeTracking");
        f.enableAppBlocking = optionalBool(map, u"enableAppBlocking");
        f.backupBlockDelayMinutes = optionalInteger(map, u"backupBlockDelayMinutes");
        f.locationAccuracyTier =
            toLocationAccuracyTier(textOr(map, u"locationAccuracyTier", u"HIGH"_s)).value_or(LocationAccuracyTier::HIGH);
        f.enableInAppNotification = optionalBool(map, u"enableInAppNotification");
        f.timeOffset = optionalInteger(map, u"timeOffset");
        f.timezone = optionalText(map, u"timezone");
        f.customTimeZone = boolOr(map, u"customTimeZone", false);
        f.systemTimezone = optionalText(map, u"systemTimezone");
        f.systemTimezoneUpdatedAt = optionalTimestamp(map, u"systemTimezoneUpdatedAt");
        f.acceptedSystemTimezone = optionalText(map, u"acceptedSystemTimezone");
        return Device(std::move(f));
    } catch (const RecordFormatError& error) {
        Device device = placeholder(id, error.message());
        device.parseFailure_ = error.message();
        return device;
    }
}

platform::Expected<Device> Device::fromDeviceInfo(const ValueMap& info, Timestamp now) {
    try {
        DeviceFields f;
        f.id = text(info, u"deviceId");
        f.name = text(info, u"name");
        f.model = optionalText(info, u"model");
        f.screenSize = optionalText(info, u"screenSize");
        f.pairingCode = optionalText(info, u"pairingCode");
        f.platform = text(info, u"platform");
        f.platformVersion = text(info, u"platformVersion");
        f.legacyId = optionalText(info, u"legacyId");
        f.logging = defaultLoggingTime(now, ValueMap());
        f.pushStartTime = u"23:00:00"_s;
        f.pushEndTime = u"07:00:00"_s;
        f.childDevice = false;
        return Device(std::move(f));
    } catch (const RecordFormatError& error) {
        return platform::Error{u"invalid-argument"_s, u"Device description: "_s + error.message()};
    }
}

platform::Expected<ValueMap> Device::forRequest() const {
    if (parseFailure_) return placeholderWriteRefused(u"Device", id, *parseFailure_);
    return ValueMap{
        {u"id"_s, id},
        {u"accountIds"_s, toValueList(accountIds)},
        {u"desktopData"_s, desktopData ? Value(desktopData->forRequest()) : Value()},
        {u"lastAppVersion"_s, optionalValue(lastAppVersion)},
        {u"lastSignedAccountId"_s, optionalValue(lastSignedAccountId)},
        {u"lastSignedAvatarId"_s, optionalValue(lastSignedAvatarId)},
        {u"lastSignedUserId"_s, optionalValue(lastSignedUserId)},
        {u"logging"_s, logging},
        {u"locationData"_s, locationData ? Value(locationData->forRequest()) : Value()},
        {u"mobileData"_s, mobileData ? Value(mobileData->forRequest()) : Value()},
        {u"name"_s, name},
        {u"model"_s, optionalValue(model)},
        {u"screenSize"_s, optionalValue(screenSize)},
        {u"pairingCode"_s, optionalValue(pairingCode)},
        {u"platform"_s, platform},
        {u"platformVersion"_s, platformVersion},
        {u"pushEndTime"_s, optionalValue(pushEndTime)},
        {u"pushStartTime"_s, optionalValue(pushStartTime)},
        {u"unlockPin"_s, optionalValue(unlockPin)},
        {u"uploadLog"_s, uploadLog},
        {u"usersBlackList"_s, usersBlackList},
        {u"lastSessionInfo"_s, lastSessionInfo ? Value(lastSessionInfo->forRequest()) : Value()},
        {u"childDevice"_s, childDevice},
        {u"ignoreMisconfiguration"_s, ignoreMisconfiguration},
        {u"legacyId"_s, optionalValue(legacyId)},
        {u"enableTimeTracking"_s, optionalValue(enableTimeTracking)},
        {u"enableAppBlocking"_s, optionalValue(enableAppBlocking)},
        {u"backupBlockDelayMinutes"_s, optionalValue(backupBlockDelayMinutes)},
        {u"locationAccuracyTier"_s, ::name(locationAccuracyTier)},
        {u"enableInAppNotification"_s, optionalValue(enableInAppNotification)},
        {u"timeOffset"_s, optionalValue(timeOffset)},
        {u"timezone"_s, optionalValue(timezone)},
        {u"customTimeZone"_s, customTimeZone},
        {u"systemTimezone"_s, optionalValue(systemTimezone)},
        {u"systemTimezoneUpdatedAt"_s, optionalValue(systemTimezoneUpdatedAt)},
        {u"acceptedSystemTimezone"_s, optionalValue(acceptedSystemTimezone)},
        {u"deviceUsageType"_s, ::name(deviceUsageType)},
    };
}

Device Device::copyWith(const Changes& c) const {
    Device copy = *this;
    keepOr(copy.id, c.id);
    keepOr(copy.accountIds, c.accountIds);
    keepOr(copy.desktopData, c.desktopData);
    keepOr(copy.lastAppVersion, c.lastAppVersion);
    keepOr(copy.lastSignedAccountId, c.lastSignedAccountId);
    keepOr(copy.lastSignedAvatarId, c.lastSignedAvatarId);
    keepOr(copy.lastSignedUserId, c.lastSignedUserId);
    keepOr(copy.logging, c.logging);
    if (c.locationData) copy.locationData = c.locationData;
    keepOr(copy.mobileData, c.mobileData);
    keepOr(copy.name, c.name);
    keepOr(copy.model, c.model);
    keepOr(copy.screenSize, c.screenSize);
    keepOr(copy.pairingCode, c.pairingCode);
    keepOr(copy.platform, c.platform);
    keepOr(copy.platformVersion, c.platformVersion);
    keepOr(copy.pushEndTime, c.pushEndTime);
    keepOr(copy.pushStartTime, c.pushStartTime);
    keepOr(copy.unlockPin, c.unlockPin);
    keepOr(copy.uploadLog, c.uploadLog);
    keepOr(copy.usersBlackList, c.usersBlackList);
    if (c.lastSessionInfo) copy.lastSessionInfo = c.lastSessionInfo;
    keepOr(copy.childDevice, c.childDevice);
    keepOr(copy.updatedAt, c.updatedAt);
    keepOr(copy.ignoreMisconfiguration, c.ignoreMisconfiguration);
    keepOr(copy.legacyId, c.legacyId);
    keepOr(copy.enableTimeTracking, c.enableTimeTracking);
    keepOr(copy.enableAppBlocking, c.enableAppBlocking);
    keepOr(copy.backupBlockDelayMinutes, c.backupBlockDelayMinutes);
    keepOr(copy.locationAccuracyTier, c.locationAccuracyTier);
    keepOr(copy.enableInAppNotification, c.enableInAppNotification);
    keepOr(copy.timeOffset, c.timeOffset);
    keepOr(copy.timezone, c.timezone);
    keepOr(copy.customTimeZone, c.customTimeZone);
    keepOr(copy.systemTimezone, c.systemTimezone);
    keepOr(copy.systemTimezoneUpdatedAt, c.systemTimezoneUpdatedAt);
    keepOr(copy.acceptedSystemTimezone, c.acceptedSystemTimezone);
    keepOr(copy.deviceUsageType, c.deviceUsageType);
    return copy;
}

bool operator==(const Device& a, const Device& b) {
    return a.id == b.id && a.accountIds == b.accountIds && a.desktopData == b.desktopData &&
           a.lastAppVersion == b.lastAppVersion && a.lastSignedAccountId == b.lastSignedAccountId &&
           a.lastSignedAvatarId == b.lastSignedAvatarId && a.lastSignedUserId == b.lastSignedUserId &&
           a.logging == b.logging && a.locationData == b.locationData && a.mobileData == b.mobileData &&
           a.name == b.name && a.model == b.model && a.screenSize == b.screenSize && a.pairingCode == b.pairingCode &&
           a.platform == b.platform && a.platformVersion == b.platformVersion && a.pushEndTime == b.pushEndTime &&
           a.pushStartTime == b.pushStartTime && a.unlockPin == b.unlockPin && a.uploadLog == b.uploadLog &&
           a.usersBlackList == b.usersBlackList && a.lastSessionInfo == b.lastSessionInfo &&
           a.childDevice == b.childDevice && a.updatedAt == b.updatedAt &&
           a.ignoreMisconfiguration == b.ignoreMisconfiguration && a.enableTimeTracking == b.enableTimeTracking &&
           a.enableAppBlocking == b.enableAppBlocking && a.locationAccuracyTier == b.locationAccuracyTier &&
           a.enableInAppNotification == b.enableInAppNotification && a.systemTimezone == b.systemTimezone &&
           a.systemTimezoneUpdatedAt == b.systemTimezoneUpdatedAt &&
           a.acceptedSystemTimezone == b.acceptedSystemTimezone && a.deviceUsageType == b.deviceUsageType;
}

size_t qHash(const Device& device, size_t seed) noexcept {
    // A subset of the compared fields keeps equal devices hashing alike.
    return qHashMulti(seed, device.id, device.name, device.platform, device.accountIds);
}
