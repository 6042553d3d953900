/*
 * Converts the four maps embedded in a device document to typed records and back. Each record type
 * has one constant table pairing its fields with a reader, and its fromJson, forRequest and
 * copyWith pass that same table to shared helpers. A field therefore has to be in the table to be
 * read, written or copied. The tables keep no state, and a read that fails is left to the caller.
 */
#include "app/model/device_parts.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// A position in degrees: a double, or a whole number stored as an integer.
std::optional<double> degrees(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    // A missing position is not a failure: the result is empty and the rest of the record still
    // reads.
    if (!value) return std::nullopt;
    // Must come before the dereference below, which relies on asNumber having a value.
    if (!value->isNumber()) failKind(key, u"double", *value);
    return *value->asNumber();
}

// The reader is taken as variadic arguments so that a comma inside its template arguments would
// not split it. The macro is undefined again after the last table.
#define FIELD(Part, name, ...) RECORD_FIELD(Part, name, __VA_ARGS__)

// The fallbacks false and 300 repeat the member initialisers in the header. Keep both in step, or
// a record read from a map without these keys would differ from a default-constructed one.
constexpr auto kDesktopFields = std::to_array({
    FIELD(DesktopData, lastRunningAt, read::optional<Timestamp>),
    FIELD(DesktopData, shared, read::boolOr<false>),
    FIELD(DesktopData, logoutTimeoutSeconds, read::lenientInt<300>),
    FIELD(DesktopData, vantorelInstalled, read::optional<bool>),
});

// Most flags stay optional so that "not reported" remains distinct from "refused". The two block
// switches instead fall back to true and the check interval to 60, matching the header's
// initialisers.
constexpr auto kMobileFields = std::to_array({
    FIELD(MobileData, checkIntervalSeconds, read::lenientInt<60>),
    FIELD(MobileData, ip, read::optional<QString>),
    FIELD(MobileData, lastHeartBeatAt, read::optional<Timestamp>),
    FIELD(MobileData, lastHeartBeatId, read::optional<QString>),
    FIELD(MobileData, manufacturer, read::optional<QString>),
    FIELD(MobileData, nextCheckAt, read::optional<Timestamp>),
    FIELD(MobileData, payload, read::optional<ValueMap>),
    FIELD(MobileData, shared, read::optional<bool>),
    FIELD(MobileData, subscribedTopic, read::optional<QString>),
    FIELD(MobileData, fcmToken, read::optional<QString>),
    FIELD(MobileData, timeForLogout, read::optional<qint64>),
    FIELD(MobileData, isDeviceLocked, read::optional<bool>),
    FIELD(MobileData, deviceLockedStateUpdated, read::optional<Timestamp>),
    FIELD(MobileData, iosLocationPermission, read::optional<bool>),
    FIELD(MobileData, androidLocationPermission, read::optional<bool>),
    FIELD(MobileData, iosNotificationPermission, read::optional<bool>),
    FIELD(MobileData, androidBatteryOptimization, read::optional<bool>),
    FIELD(MobileData, androidAdminGranted, read::optional<bool>),
    FIELD(MobileData, androidGrantedDrawOnTop, read::optional<bool>),
    FIELD(MobileData, androidUsageStatsGranted, read::optional<bool>),
    FIELD(MobileData, androidAccessibilityGranted, read::optional<bool>),
    FIELD(MobileData, androidNotificationPermission, read::optional<bool>),
    FIELD(MobileData, androidBlockUninstall, read::boolOr<true>),
    FIELD(MobileData, androidBlockAccessToSettings, read::boolOr<true>),
    FIELD(MobileData, batteryLevel, read::optional<qint64>),
    FIELD(MobileData, iosFamilyControl, read::optional<bool>),
    FIELD(MobileData, iosIndividualScreenTimePermission, read::optional<bool>),
    FIELD(MobileData, iosBiometricOn, read::optional<bool>),
    FIELD(MobileData, vantorelInstalled, read::optional<bool>),
});

// Compared by identity where a device holds it, so the table's equality is not used.
constexpr auto kLocationFields = std::to_array({
    FIELD(DeviceLocationData, ipAddressExternal, read::optional<QString>),
    FIELD(DeviceLocationData, ipAddressInternal, read::optional<QString>),
    FIELD(DeviceLocationData, lat, degrees),
    FIELD(DeviceLocationData, lan, degrees),
});

using device_session_info::SessionInfo;
// All three are required, so a map lacking one of them fails the read instead of giving a
// half-filled session. The status rules use updatedAt without a presence check.
constexpr auto kDeviceSessionInfoFields = std::to_array({
    FIELD(SessionInfo, finished, read::required<bool>),
    FIELD(SessionInfo, illegally, read::required<bool>),
    FIELD(SessionInfo, updatedAt, read::required<Timestamp>),
});

#undef FIELD

}  // namespace

DesktopData DesktopData::fromJson(const ValueMap& map) { return readRecord(map, kDesktopFields); }
ValueMap DesktopData::forRequest() const { return writeFields(*this, kDesktopFields); }
// An absent change means "keep", so a copy can replace an optional field's value but cannot clear
// it back to empty.
DesktopData DesktopData::copyWith(const Changes& changes) const { return copyFields(*this, changes, kDesktopFields); }

MobileData MobileData::fromJson(const ValueMap& map) { return readRecord(map, kMobileFields); }
ValueMap MobileData::forRequest() const { return writeFields(*this, kMobileFields); }
MobileData MobileData::copyWith(const Changes& changes) const { return copyFields(*this, changes, kMobileFields); }

DeviceLocationData DeviceLocationData::fromJson(const ValueMap& map) { return readRecord(map, kLocationFields); }
ValueMap DeviceLocationData::forRequest() const { return writeFields(*this, kLocationFields); }
// The result is a new object. A device given it through a new shared pointer compares unequal to
// its source, even when the four values are the same.
DeviceLocationData DeviceLocationData::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kLocationFields);
}

namespace device_session_info {

SessionInfo SessionInfo::fromJson(const ValueMap& map) { return readRecord(map, kDeviceSessionInfoFields); }
ValueMap SessionInfo::forRequest() const { return writeFields(*this, kDeviceSessionInfoFields); }
SessionInfo SessionInfo::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kDeviceSessionInfoFields);
}

}  // namespace device_session_info
