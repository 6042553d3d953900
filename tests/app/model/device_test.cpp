/*
 * Checks how a stored or host-supplied value map becomes a Device and how that Device is written
 * back. Most tests start from one minimal valid map, change a copy of it through deviceWith or
 * deviceWithout, and read it with readDevice, which fixes the id and the present time so results
 * are repeatable. A malformed map still gives a Device, but a placeholder that refuses to be
 * written, while some fields are lenient and fall back to defaults instead. The last tests read
 * the nested desktop, mobile and location parts directly, without a Device around them.
 */
#include "app/model/device.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// A fixed present keeps expectations stable: the default logging entries take their end time from
// it, so a real clock would make the comparison in the minimal-document test fail.
const Timestamp kDeviceNow{1'700'000'000, 0};

// Holds just the keys a valid read needs here plus the platform. Dropping name or accountIds makes
// the read give a placeholder, while dropping platform does not.
ValueMap minimalDevice() {
    return ValueMap{{u"accountIds"_s, ValueList{u"acc1"_s}}, {u"name"_s, u"Mac"_s}, {u"platform"_s, u"darwin"_s}};
}

// Takes the map by value, so the caller's map stays as it was and shared maps such as allOn can be
// reused. An existing key must be replaced by the insert, since the platform and accountIds cases
// overwrite values that minimalDevice already set.
ValueMap deviceWith(ValueMap map, const QString& key, Value value) {
    map.insert(key, std::move(value));
    return map;
}

ValueMap deviceWithout(ValueMap map, QStringView key) {
    map.remove(key);
    return map;
}

// The id comes from this argument and not from the map, which is why even a placeholder is
// expected to carry dev1.
Device readDevice(const ValueMap& map) { return Device::fromDocumentSnapshot(u"dev1"_s, map, kDeviceNow); }

TEST(Device, ReadsDefaultsOfAMinimalDocument) {
    const Device device = readDevice(minimalDevice());
    EXPECT_FALSE(device.isPlaceholder());
    EXPECT_EQ(device.id, u"dev1"_s);
    EXPECT_TRUE(device.childDevice);
    EXPECT_FALSE(device.uploadLog);
    // An absent version reads as empty text here, whereas the placeholder and the Device built
    // from host data leave it unset. The two states must stay distinct.
    EXPECT_EQ(device.lastAppVersion, u""_s);
    EXPECT_EQ(device.unlockPin, u""_s);
    EXPECT_EQ(device.pushStartTime, std::nullopt);
    EXPECT_EQ(device.locationAccuracyTier, LocationAccuracyTier::HIGH);
    EXPECT_EQ(device.deviceUsageType, DeviceUsageType::ONLY_PARENT);
    // With nothing stored, logging is filled with six default entries, and their order is part of
    // the expectation.
    EXPECT_EQ(device.logging.keys(), (QList<QString>{u"networkingDebug"_s, u"sessionDebug"_s, u"activityDebug"_s,
                                                     u"appBlocking"_s, u"localDebug"_s, u"ioWebSocketDebug"_s}));
    EXPECT_EQ(device.logging.value(u"appBlocking"), Value(ValueMap{{u"duration"_s, 60}, {u"endTime"_s, kDeviceNow}}));
}

TEST(Device, NormalisesThePlatformText) {
    // Surrounding blanks and letter case are dropped, so "  Darwin " becomes "darwin".
    EXPECT_EQ(readDevice(deviceWith(minimalDevice(), u"platform"_s, u"  Darwin "_s)).platform, u"darwin"_s);
    // A missing platform does not break the read: it turns into the literal text "null", and a
    // number such as 7 turns into its digits.
    EXPECT_EQ(readDevice(deviceWithout(minimalDevice(), u"platform")).platform, u"null"_s);
    EXPECT_EQ(readDevice(deviceWith(minimalDevice(), u"platform"_s, 7)).platform, u"7"_s);
}

// Stored entries come first in their stored order, then the missing defaults follow in default
// order. Here two stored entries and five of the six defaults give seven keys, because
// sessionDebug is already present and must not be added twice or overwritten. The unknown key
// custom is kept as well.
TEST(Device, CompletesLoggingAfterTheStoredEntries) {
    const Value session = ValueMap{{u"duration"_s, 5}, {u"endTime"_s, Timestamp{1, 0}}};
    const auto logging = ValueMap{{u"sessionDebug"_s, session}, {u"custom"_s, true}};
    const Device device = readDevice(deviceWith(minimalDevice(), u"logging"_s, logging));
    EXPECT_EQ(device.logging.keys(), (QList<QString>{u"sessionDebug"_s, u"custom"_s, u"networkingDebug"_s,
                                                     u"activityDebug"_s, u"appBlocking"_s, u"localDebug"_s,
                                                     u"ioWebSocketDebug"_s}));
    EXPECT_EQ(device.logging.value(u"sessionDebug"), session);
}

// The extra entries are laid over the minimal device, and the label is printed on failure to tell
// which case broke.
struct UsageCase {
    const char* label;
    ValueMap extra;
    DeviceUsageType expected;
};

class DeviceUsage : public testing::TestWithParam<UsageCase> {};

// A recognised stored usage type is taken as it is; otherwise the value is derived from the three
// enable switches and the shared flags of the desktop and mobile parts.
TEST_P(DeviceUsage, IsStoredOrDerivedFromTheSwitches) {
    ValueMap map = minimalDevice();
    for (const auto& [key, value] : GetParam().extra) map.insert(key, value);
    EXPECT_EQ(readDevice(map).deviceUsageType, GetParam().expected) << GetParam().label;
}

// With the three switches on, the outcome depends on the shared flags alone, so a case needs to
// vary just one further key.
const ValueMap allOn{{u"enableTimeTracking"_s, true}, {u"enableAppBlocking"_s, true},
                     {u"enableInAppNotification"_s, true}};

ValueMap allOnWith(const QString& key, Value value) { return deviceWith(allOn, key, std::move(value)); }

// Tracing the derivation: three switches on and shared true in either part gives MIXED; on with
// shared false or no part gives ONLY_CHILD; one switch false or absent gives ONLY_PARENT. A stored
// "mixed" matches despite its case, while "kids" matches nothing and falls through to the
// derivation, ending at ONLY_CHILD.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceUsage,
    testing::Values(
        UsageCase{"stored lower case", ValueMap{{u"deviceUsageType"_s, u"mixed"_s}}, DeviceUsageType::MIXED},
        UsageCase{"all on, mobile shared", allOnWith(u"mobileData"_s, ValueMap{{u"shared"_s, true}}),
                  DeviceUsageType::MIXED},
        UsageCase{"all on, desktop shared", allOnWith(u"desktopData"_s, ValueMap{{u"shared"_s, true}}),
                  DeviceUsageType::MIXED},
        UsageCase{"all on, not shared", allOnWith(u"mobileData"_s, ValueMap{{u"shared"_s, false}}),
                  DeviceUsageType::ONLY_CHILD},
        UsageCase{"all on, no parts", allOn, DeviceUsageType::ONLY_CHILD},
        UsageCase{"unknown stored text derives", allOnWith(u"deviceUsageType"_s, u"kids"_s),
                  DeviceUsageType::ONLY_CHILD},
        UsageCase{"one switch off", allOnWith(u"enableAppBlocking"_s, false), DeviceUsageType::ONLY_PARENT},
        UsageCase{"one switch missing", deviceWithout(allOn, u"enableInAppNotification"), DeviceUsageType::ONLY_PARENT}));

TEST(Device, ReadsTheAccuracyTierWithoutRegardToCase) {
    EXPECT_EQ(readDevice(deviceWith(minimalDevice(), u"locationAccuracyTier"_s, u"low_power"_s)).locationAccuracyTier,
              LocationAccuracyTier::LOW_POWER);
    // An unknown tier is not an error; it falls back to HIGH, the same value a missing tier gives.
    EXPECT_EQ(readDevice(deviceWith(minimalDevice(), u"locationAccuracyTier"_s, u"best"_s)).locationAccuracyTier,
              LocationAccuracyTier::HIGH);
}

struct BrokenDeviceCase {
    const char* label;
    ValueMap document;
};

class BrokenDevice : public testing::TestWithParam<BrokenDeviceCase> {};

TEST_P(BrokenDevice, GivesTheNamedPlaceholder) {
    const Device device = readDevice(GetParam().document);
    EXPECT_TRUE(device.isPlaceholder()) << GetParam().label;
    EXPECT_TRUE(device.name.startsWith(u"Error: "_s)) << device.name.toStdString();
    EXPECT_EQ(device.id, u"dev1"_s);
    EXPECT_EQ(device.deviceUsageType, DeviceUsageType::ONLY_PARENT);
    EXPECT_EQ(device.locationAccuracyTier, LocationAccuracyTier::HIGH);
    EXPECT_EQ(device.pushStartTime, u"23:00:00"_s);
    EXPECT_EQ(device.pushEndTime, u"07:00:00"_s);
    EXPECT_TRUE(device.childDevice);
    EXPECT_TRUE(device.logging.isEmpty());
    EXPECT_EQ(device.platform, u""_s);
    EXPECT_EQ(device.lastAppVersion, std::nullopt);
}

// Covers missing required keys, a wrong kind at the top level, a wrong kind inside a list and a
// wrong kind inside a nested part. One bad nested value is enough to turn the whole device into a
// placeholder: latitude "48" as text breaks it, although the number 48 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenDevice,
    testing::Values(
        BrokenDeviceCase{"no name", deviceWithout(minimalDevice(), u"name")},
        BrokenDeviceCase{"no accountIds", deviceWithout(minimalDevice(), u"accountIds")},
        BrokenDeviceCase{"accountIds a number", deviceWith(minimalDevice(), u"accountIds"_s, 3)},
        BrokenDeviceCase{"accountIds holding a number", deviceWith(minimalDevice(), u"accountIds"_s, ValueList{u"a"_s, 3})},
        BrokenDeviceCase{"mobile flag as text",
                   deviceWith(minimalDevice(), u"mobileData"_s, ValueMap{{u"iosLocationPermission"_s, u"true"_s}})},
        BrokenDeviceCase{"last session without updatedAt",
                   deviceWith(minimalDevice(), u"lastSessionInfo"_s,
                        ValueMap{{u"finished"_s, true}, {u"illegally"_s, false}})},
        BrokenDeviceCase{"latitude as text", deviceWith(minimalDevice(), u"locationData"_s, ValueMap{{u"lat"_s, u"48"_s}})},
        BrokenDeviceCase{"uploadLog as text", deviceWith(minimalDevice(), u"uploadLog"_s, u"true"_s)}));

TEST(Device, RefusesToWriteItsPlaceholderEvenAfterACopy) {
    const Device broken = readDevice(deviceWithout(minimalDevice(), u"name"));
    const auto refused = broken.forRequest();
    // The assertion has to stop the test here, because the error may be read only when there is no
    // value.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"placeholder-record"_s);
    // Giving the copy a normal name must not hide where it came from. If copyWith lost the
    // placeholder mark, made-up defaults could be written over the real record.
    const Device renamed = broken.copyWith({.name = u"Renamed"_s});
    EXPECT_TRUE(renamed.isPlaceholder());
    EXPECT_FALSE(renamed.forRequest());
}

TEST(Device, WritesThirtySevenKeysWithNullsAndNoUpdatedAt) {
    // The time is put into the input on purpose, so its absence from the written map shows that
    // writing leaves it out.
    const Device device = readDevice(deviceWith(minimalDevice(), u"updatedAt"_s, kDeviceNow));
    const auto written = device.forRequest();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 37);
    EXPECT_FALSE(written->contains(u"updatedAt"));
    EXPECT_EQ(written->keys().first(), u"id"_s);
    EXPECT_EQ(written->keys().last(), u"deviceUsageType"_s);
    // A lookup by pointer tells a key that is present with null from a key that is absent, and the
    // assertion guards the dereference that follows.
    ASSERT_NE(written->find(u"model"), nullptr);
    EXPECT_TRUE(written->find(u"model")->isNull());
    EXPECT_EQ(written->value(u"locationAccuracyTier"), Value(u"HIGH"_s));
}

// The input has no locationData or lastSessionInfo, since Device compares those by identity and a
// second read would then be unequal. The interval stored as the text "30" must come back as the
// number 30.
TEST(Device, RoundTripsThroughItsWrittenMap) {
    ValueMap map = minimalDevice();
    map.insert(u"desktopData"_s, ValueMap{{u"shared"_s, true}, {u"logoutTimeoutSeconds"_s, 120}});
    map.insert(u"mobileData"_s, ValueMap{{u"checkIntervalSeconds"_s, u"30"_s}, {u"payload"_s, ValueMap{{u"x"_s, 1}}}});
    map.insert(u"usersBlackList"_s, ValueList{u"u9"_s});
    map.insert(u"timeOffset"_s, 12);
    map.insert(u"enableTimeTracking"_s, false);
    const Device device = readDevice(map);
    const Device again = readDevice(*device.forRequest());
    EXPECT_EQ(again, device);
    EXPECT_EQ(again.timeOffset, 12);
    EXPECT_EQ(again.mobileData->checkIntervalSeconds, 30);
}

// A copied Device shares the same location object and is equal, but reading the same map twice
// creates two objects and gives unequal devices. Without a location two reads are equal, and a
// differing timezone does not affect equality.
TEST(Device, ComparesLocationAndLastSessionByIdentity) {
    const ValueMap map = deviceWith(minimalDevice(), u"locationData"_s, ValueMap{{u"lat"_s, 48.5}});
    const Device first = readDevice(map);
    const Device copy = first;
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, readDevice(map));
    EXPECT_EQ(readDevice(minimalDevice()), readDevice(minimalDevice()));
    EXPECT_EQ(readDevice(deviceWith(minimalDevice(), u"timezone"_s, u"Europe/Berlin"_s)), readDevice(minimalDevice()));
}

// Host data follows other rules than a stored document: the platform keeps its capital letter,
// childDevice is false, and a missing platformVersion yields no device at all instead of a
// placeholder.
TEST(Device, BuildsThisComputerFromTheHostDescription) {
    const ValueMap info{{u"deviceId"_s, u"machine-1"_s}, {u"name"_s, u"Desk"_s},      {u"platform"_s, u"Darwin"_s},
                        {u"platformVersion"_s, u"14.1"_s}, {u"legacyId"_s, u"old"_s}};
    const auto device = Device::fromDeviceInfo(info, kDeviceNow);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->id, u"machine-1"_s);
    EXPECT_EQ(device->platform, u"Darwin"_s);
    EXPECT_FALSE(device->childDevice);
    EXPECT_EQ(device->pushStartTime, u"23:00:00"_s);
    EXPECT_EQ(device->lastAppVersion, std::nullopt);
    EXPECT_EQ(device->logging.size(), 6);
    EXPECT_FALSE(Device::fromDeviceInfo(deviceWithout(info, u"platformVersion"), kDeviceNow));
}

// The timeout accepts an integer or integer text such as "45". A double falls back to 300 even
// when it is whole, as 120.0 shows, so the number's kind matters and not just its value.
TEST(DeviceParts, ReadTheirLenientAndDefaultFields) {
    EXPECT_EQ(DesktopData::fromJson({}).logoutTimeoutSeconds, 300);
    EXPECT_EQ(DesktopData::fromJson({{u"logoutTimeoutSeconds"_s, u"45"_s}}).logoutTimeoutSeconds, 45);
    EXPECT_EQ(DesktopData::fromJson({{u"logoutTimeoutSeconds"_s, 45.5}}).logoutTimeoutSeconds, 300);
    EXPECT_EQ(DesktopData::fromJson({{u"logoutTimeoutSeconds"_s, 120.0}}).logoutTimeoutSeconds, 300);
    EXPECT_FALSE(DesktopData::fromJson({}).shared);
    EXPECT_EQ(MobileData::fromJson({}).checkIntervalSeconds, 60);
    EXPECT_EQ(MobileData::fromJson({{u"checkIntervalSeconds"_s, 30}}).checkIntervalSeconds, 30);
    EXPECT_TRUE(MobileData::fromJson({}).androidBlockUninstall);
    EXPECT_FALSE(MobileData::fromJson({{u"androidBlockUninstall"_s, false}}).androidBlockUninstall);
    EXPECT_EQ(MobileData::fromJson({}).forRequest().size(), 29);
    const ValueMap mobile{{u"ip"_s, u"10.0.0.2"_s}, {u"batteryLevel"_s, 80}};
    // Two separate reads of the same map are equal, so mobile data is compared by content, unlike
    // the location inside a Device.
    EXPECT_EQ(MobileData::fromJson(mobile), MobileData::fromJson(mobile));
}

TEST(DeviceParts, ReadsAWholeNumberPositionAsItsDouble) {
    const auto location = DeviceLocationData::fromJson({{u"lat"_s, 48}, {u"lan"_s, 11.5}});
    EXPECT_EQ(location.lat, 48.0);
    // The whole number 48 is widened when read and stays a double when written, so the stored kind
    // changes from integer to double.
    EXPECT_TRUE(location.forRequest().value(u"lat").isDouble());
    EXPECT_EQ(DeviceLocationData::fromJson({{u"lat"_s, 48.5}}).lat, 48.5);
    const Device device = readDevice(deviceWith(minimalDevice(), u"locationData"_s, ValueMap{{u"lat"_s, 48}}));
    EXPECT_FALSE(device.isPlaceholder());
    EXPECT_EQ(device.locationData->lat, 48.0);
}

}  // namespace
