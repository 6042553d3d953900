/*
 * Reads devices from stored documents or from a device's own description, and writes, copies and
 * compares them through one field table whose flags say which field takes part in which operation.
 * A stored document that cannot be read still gives a Device: a placeholder that shows the failure
 * in its name and remembers it, so that forRequest refuses to write it over the real document. A
 * description that cannot be read gives an Error instead. Logging times and the usage type are
 * filled in when the stored map lacks them.
 */
#include "app/model/device.h"

#include "app/model/record_table.h"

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
    // Reached only by a value outside the enumerators, which gets an empty title.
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

// A missing key or a value that is not a boolean counts as false, because only an actual true
// compares equal to true.
bool isTrue(const ValueMap& map, QStringView key) { return map.value(key).asBool() == true; }

DeviceUsageType derivedUsageType(const ValueMap& map, const std::optional<MobileData>& mobile,
                                 const std::optional<DesktopData>& desktop) {
    // All three switches must be true before the device counts as a child's: with tracking and
    // blocking on but "enableInAppNotification" missing, the result is ONLY_PARENT, whatever the
    // shared flags say. After that, a shared flag in either the mobile or the desktop data makes
    // it MIXED.
    if (!isTrue(map, u"enableTimeTracking") || !isTrue(map, u"enableAppBlocking") ||
        !isTrue(map, u"enableInAppNotification"))
        return DeviceUsageType::ONLY_PARENT;
    const bool shared = (mobile && mobile->shared == true) || (desktop && desktop->shared);
    return shared ? DeviceUsageType::MIXED : DeviceUsageType::ONLY_CHILD;
}

// Stands in for a device whose document could not be read: it keeps the real id and shows the
// failure as its name. The caller must also set `parseFailure_`, since that, not the name, is what
// blocks writing.
Device placeholder(const QString& id, const QString& failure) {
    DeviceFields fields;
    fields.id = id;
    fields.name = u"Error: "_s + failure;
    fields.pushStartTime = u"23:00:00"_s;
    fields.pushEndTime = u"07:00:00"_s;
    return Device(std::move(fields));
}


// Stored before the usage type was: derived from the switches and the shared flags.
void readUsageType(Device& device, const ValueMap& map, QStringView key) {
    const auto stored = optionalText(map, key);
    // A stored name that is not recognised is treated like a missing one.
    const auto usage = stored ? toDeviceUsageType(*stored) : std::nullopt;
    // Uses the mobile and desktop data already placed in the device, so "deviceUsageType" must
    // stay after "mobileData" and "desktopData" in the table; read earlier, a shared device would
    // come out as ONLY_CHILD.
    device.deviceUsageType = usage ? *usage : derivedUsageType(map, device.mobileData, device.desktopData);
}

QString normalisedPlatform(const ValueMap& map, QStringView key) {
    // " Android " and "android" both give "android", so spacing and case in the document do not
    // matter.
    return map.value(key).toString().trimmed().toLower();
}

LocationAccuracyTier storedAccuracyTier(const ValueMap& map, QStringView key) {
    // Both a missing tier and an unrecognised one fall back to HIGH, so this field does not fail
    // over an unknown name.
    return toLocationAccuracyTier(textOr(map, key, u"HIGH"_s)).value_or(LocationAccuracyTier::HIGH);
}

#define FIELD(name, ...) RECORD_FIELD(Device, name, __VA_ARGS__)
// Fields with this mask are still read, written and copied, but operator== skips them: two devices
// that differ only in `timezone` compare equal. Code that detects changes with == will not notice
// such a difference.
constexpr unsigned kNotCompared = FieldUse::All & ~FieldUse::Compare;

// In the order of the stored map. "logging" is completed with the reading time after
// the table is read; "updatedAt" is the back end's, read but never written.
constexpr auto kDeviceFields = std::to_array({
    field<Device, &Device::id, nullptr, &Device::Changes::id>(u"id", FieldUse::All & ~FieldUse::Read),
    FIELD(accountIds, read::required<QStringList>),
    FIELD(desktopData, read::optionalPart<DesktopData>),
    FIELD(lastAppVersion, read::textOrEmpty),
    FIELD(lastSignedAccountId, read::optional<QString>),
    FIELD(lastSignedAvatarId, read::optional<QString>),
    FIELD(lastSignedUserId, read::optional<QString>),
    FIELD(logging, nullptr),
    FIELD(locationData, read::sharedPart<DeviceLocationData>),
    FIELD(mobileData, read::optionalPart<MobileData>),
    FIELD(name, read::required<QString>),
    FIELD(model, read::optional<QString>),
    FIELD(screenSize, read::optional<QString>),
    FIELD(pairingCode, read::optional<QString>),
    FIELD(platform, normalisedPlatform),
    FIELD(platformVersion, read::textOrEmpty),
    FIELD(pushEndTime, read::optional<QString>),
    FIELD(pushStartTime, read::optional<QString>),
    FIELD(unlockPin, read::textOrEmpty),
    FIELD(uploadLog, read::boolOr<false>),
    FIELD(usersBlackList, read::listOrEmpty),
    FIELD(lastSessionInfo, read::sharedPart<device_session_info::SessionInfo>),
    FIELD(childDevice, read::boolOr<true>),
    field<Device, &Device::updatedAt, read::optional<Timestamp>, &Device::Changes::updatedAt>(
        u"updatedAt", FieldUse::All & ~FieldUse::Write),
    FIELD(ignoreMisconfiguration, read::boolOr<false>),
    field<Device, &Device::legacyId, read::optional<QString>, &Device::Changes::legacyId>(u"legacyId", kNotCompared),
    FIELD(enableTimeTracking, read::optional<bool>),
    FIELD(enableAppBlocking, read::optional<bool>),
    field<Device, &Device::backupBlockDelayMinutes, read::optional<qint64>, &Device::Changes::backupBlockDelayMinutes>(
        u"backupBlockDelayMinutes", kNotCompared),
    FIELD(locationAccuracyTier, storedAccuracyTier),
    FIELD(enableInAppNotification, read::optional<bool>),
    field<Device, &Device::timeOffset, read::optional<qint64>, &Device::Changes::timeOffset>(u"timeOffset",
                                                                                            kNotCompared),
    field<Device, &Device::timezone, read::optional<QString>, &Device::Changes::timezone>(u"timezone", kNotCompared),
    field<Device, &Device::customTimeZone, read::boolOr<false>, &Device::Changes::customTimeZone>(u"customTimeZone",
                                                                                                 kNotCompared),
    FIELD(systemTimezone, read::optional<QString>),
    FIELD(systemTimezoneUpdatedAt, read::optional<Timestamp>),
    FIELD(acceptedSystemTimezone, read::optional<QString>),
    FIELD(deviceUsageType, readUsageType),
});

#undef FIELD

}  // namespace

Device Device::fromDocumentSnapshot(const QString& id, const ValueMap& map, Timestamp now) {
    try {
        Device device;
        // The table's "id" entry is excluded from reading, so the id has to come from the
        // argument.
        device.id = id;
        readFields(device, map, kDeviceFields);
        // The table has no reader for "logging", so it is read here, with `now` as the end time of
        // each category added. It stays inside the try so that a format failure here also gives
        // the placeholder.
        device.logging = defaultLoggingTime(now, optionalMap(map, u"logging").value_or(ValueMap()));
        return device;
    } catch (const RecordFormatError& error) {
        // Starts from a fresh placeholder, so nothing read before the failure is kept.
        Device device = placeholder(id, error.message());
        device.parseFailure_ = error.message();
        return device;
    }
}

platform::Expected<Device> Device::fromDeviceInfo(const ValueMap& info, Timestamp now) {
    try {
        DeviceFields f;
        // The id, name, platform and platform version are required, and lacking one of them gives
        // the Error below; the model, screen size, pairing code and legacy id may be absent.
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
        // Set explicitly, unlike the stored reader, which takes a missing "childDevice" as true.
        f.childDevice = false;
        return Device(std::move(f));
    } catch (const RecordFormatError& error) {
        return platform::Error{u"invalid-argument"_s, u"Device description: "_s + error.message()};
    }
}

platform::Expected<ValueMap> Device::forRequest() const {
    // Must come before writing: a placeholder holds defaults and an error text as its name, and
    // sending those would overwrite the stored device.
    if (parseFailure_) return placeholderWriteRefused(u"Device", id, *parseFailure_);
    return writeFields(*this, kDeviceFields);
}

Device Device::copyWith(const Changes& changes) const { return copyFields(*this, changes, kDeviceFields); }

bool operator==(const Device& a, const Device& b) { return sameFields(a, b, kDeviceFields); }

size_t qHash(const Device& device, size_t seed) noexcept {
    // A subset of the compared fields keeps equal devices hashing alike.
    return qHashMulti(seed, device.id, device.name, device.platform, device.accountIds);
}
