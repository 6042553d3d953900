/*
 * Checks the rules that Device uses to derive its platform, last activity, health, session state
 * and time zone warnings. The tests measure ages back from one fixed instant that they pass in, so
 * limits can be tested to the second without reading the clock. The helpers build a device that
 * passes the checks, and each case then changes only what it is about. The health table matters
 * most, because the checks run in order and an earlier answer hides the later ones.
 */
#include "app/model/device.h"

#include "app/utils/app_time_zone.h"
#include "tests/app/model/records2_test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// In milliseconds, while ago() takes seconds and multiplies by 1000.
constexpr qint64 kStatusRulesNow = 1'714'550'400'000;
Timestamp ago(qint64 seconds) { return Timestamp::fromMillisecondsSinceEpoch(kStatusRulesNow - seconds * 1000); }
const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(kStatusRulesNow);

// Grants the iOS and Android permissions together, so one helper serves both platforms and a case
// can withdraw a single one. The heartbeat of 10 seconds ago keeps the phone online, so the
// permission checks are reached.
MobileData grantedPhone() {
    MobileData m;
    m.lastHeartBeatAt = ago(10);
    m.iosLocationPermission = true;
    m.iosBiometricOn = true;
    m.iosFamilyControl = true;
    m.iosNotificationPermission = true;
    m.androidBatteryOptimization = true;
    m.androidAdminGranted = true;
    m.androidGrantedDrawOnTop = true;
    m.androidUsageStatsGranted = true;
    m.androidAccessibilityGranted = true;
    m.androidNotificationPermission = true;
    return m;
}

// Builds a signed-in child device. The optional change edits the mobile data before it is copied
// into the fields, so cases can alter it without rebuilding the device.
Device phone(const QString& platform, const std::function<void(MobileData&)>& change = {}) {
    DeviceFields fields;
    fields.platform = platform;
    fields.childDevice = true;
    fields.lastSignedAccountId = u"acc"_s;
    MobileData m = grantedPhone();
    // An empty std::function throws when called, so the default has to be tested first.
    if (change) change(m);
    fields.mobileData = m;
    return Device(fields);
}

// Has only a desktop part, so the given age alone decides whether it is online. childDevice keeps
// its default; cases that depend on it set it themselves.
Device statusRulesComputer(const QString& platform, qint64 lastRunningSecondsAgo) {
    DeviceFields fields;
    fields.platform = platform;
    DesktopData desktop;
    desktop.lastRunningAt = ago(lastRunningSecondsAgo);
    fields.desktopData = desktop;
    fields.lastSignedAccountId = u"acc"_s;
    return Device(fields);
}

// The match is exact and respects case: "Darwin" is not "darwin" and falls back to WEB, as do the
// empty text and the text "null".
TEST(DeviceStatusRules, MapsThePlatformTextExactly) {
    const std::vector<std::pair<QString, PlatformEnum>> cases{
        {u"darwin"_s, PlatformEnum::MACOS},   {u"ios"_s, PlatformEnum::IOS},
        {u"win32"_s, PlatformEnum::WINDOWS},  {u"android"_s, PlatformEnum::ANDROID},
        {u"kestrova box"_s, PlatformEnum::KSBOX}, {u"Darwin"_s, PlatformEnum::WEB},
        {u"null"_s, PlatformEnum::WEB},       {u""_s, PlatformEnum::WEB}};
    for (const auto& [text, expected] : cases) {
        DeviceFields fields;
        fields.platform = text;
        EXPECT_EQ(Device(fields).getPlatform(), expected) << text.toStdString();
    }
    EXPECT_TRUE(phone(u"ios"_s).isMobile());
    EXPECT_TRUE(statusRulesComputer(u"win32"_s, 0).isDesktop());
    // Having a desktop part does not make a device a desktop; the platform decides.
    EXPECT_FALSE(statusRulesComputer(u"web"_s, 0).isDesktop());
}

TEST(DeviceStatusRules, LastActiveIsTheLatestOfItsParts) {
    Device device = phone(u"android"_s);
    DesktopData desktop;
    desktop.lastRunningAt = ago(5);
    device.desktopData = desktop;
    // An otherwise empty session must not count as the latest activity. Of the heartbeat 10
    // seconds ago and the desktop run 5 seconds ago, the later one wins.
    device.lastSessionInfo = std::make_shared<device_session_info::SessionInfo>();
    EXPECT_EQ(device.getLastActiveTime(), ago(5));
    EXPECT_FALSE(Device().getLastActiveTime().has_value());
    // The limit is exclusive: 119 seconds ago is online and 120 is not.
    EXPECT_TRUE(statusRulesComputer(u"darwin"_s, 119).isOnlineAt(now));
    EXPECT_FALSE(statusRulesComputer(u"darwin"_s, 120).isOnlineAt(now));
    // A device without any recorded activity has no last active time and counts as offline.
    EXPECT_FALSE(Device().isOnlineAt(now));
}

struct HealthCase {
    const char* name;
    // Called inside the test body, so each test builds its own device when it runs and not while
    // the table is registered.
    std::function<Device()> make;
    DeviceHealth expected;
};

class DeviceHealthTest : public ::testing::TestWithParam<HealthCase> {};

// The instant is passed in, so online and offline depend only on the ages that the case sets.
TEST_P(DeviceHealthTest, DecidesInOrder) { EXPECT_EQ(GetParam().make().getHealthAt(now), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceHealthTest,
    ::testing::Values(
        HealthCase{"IgnoredMisconfiguration",
                   [] {
                       // Five days without activity would mean offline, but ignoreMisconfiguration
                       // is decided first and gives HEALTHY.
                       Device d = statusRulesComputer(u"darwin"_s, 5 * 86400);
                       d.ignoreMisconfiguration = true;
                       return d;
                   },
                   DeviceHealth::HEALTHY},
        HealthCase{"WindowsNotAChildUntracked",
                   [] {
                       // Also five days old, yet the answer is UNTRACKED: on Windows the child
                       // check comes before the online check.
                       Device d = statusRulesComputer(u"win32"_s, 5 * 86400);
                       d.childDevice = false;
                       return d;
                   },
                   DeviceHealth::UNTRACKED},
        HealthCase{"WindowsOffline", [] { return statusRulesComputer(u"win32"_s, 121); }, DeviceHealth::OFFLINE},
        HealthCase{"WindowsNotSignedIn",
                   [] {
                       // At 119 seconds the computer is still online, so the missing account is
                       // what decides. At 121 seconds, in the case above, the answer is OFFLINE.
                       Device d = statusRulesComputer(u"win32"_s, 119);
                       d.lastSignedAccountId.reset();
                       return d;
                   },
                   DeviceHealth::NOT_LOGGED_IN},
        HealthCase{"MacHealthy", [] { return statusRulesComputer(u"darwin"_s, 10); }, DeviceHealth::HEALTHY},
        HealthCase{"AndroidWithoutAdmin",
                   [] { return phone(u"android"_s, [](MobileData& m) { m.androidAdminGranted.reset(); }); },
                   DeviceHealth::NEED_FIXING},
        HealthCase{"Android12WithoutNotifications",
                   [] {
                       Device d = phone(u"android"_s, [](MobileData& m) { m.androidNotificationPermission = false; });
                       // A missing notification permission is tolerated on version 12 and needs
                       // fixing on 13. The two cases differ only in this text.
                       d.platformVersion = u"12"_s;
                       return d;
                   },
                   DeviceHealth::HEALTHY},
        HealthCase{"Android13WithoutNotifications",
                   [] {
                       Device d = phone(u"android"_s, [](MobileData& m) { m.androidNotificationPermission = false; });
                       d.platformVersion = u"13"_s;
                       return d;
                   },
                   DeviceHealth::NEED_FIXING},
        HealthCase{"IosOldAppWithoutBiometrics",
                   [] {
                       Device d = phone(u"ios"_s, [](MobileData& m) { m.iosBiometricOn = false; });
                       // The biometric setting is ignored for this app version and required for
                       // the 1.40.0+390 used in the next case.
                       d.lastAppVersion = u"1.39.0+380"_s;
                       return d;
                   },
                   DeviceHealth::HEALTHY},
        HealthCase{"IosNewAppWithoutBiometrics",
                   [] {
                       Device d = phone(u"ios"_s, [](MobileData& m) { m.iosBiometricOn = false; });
                       d.lastAppVersion = u"1.40.0+390"_s;
                       return d;
                   },
                   DeviceHealth::NEED_FIXING},
        HealthCase{"IosWithoutFamilyControlButBlockingOff",
                   [] {
                       Device d = phone(u"ios"_s, [](MobileData& m) { m.iosFamilyControl = false; });
                       // Family control is only required while app blocking is on, so its absence
                       // does no harm here.
                       d.enableAppBlocking = false;
                       return d;
                   },
                   DeviceHealth::HEALTHY},
        HealthCase{"PhoneWithoutMobilePart",
                   [] {
                       // The desktop part keeps the device online, and an account is set. Even so,
                       // a phone without its mobile part is reported as NOT_LOGGED_IN.
                       Device d = phone(u"ios"_s);
                       d.mobileData.reset();
                       DesktopData desktop;
                       desktop.lastRunningAt = ago(1);
                       d.desktopData = desktop;
                       return d;
                   },
                   DeviceHealth::NOT_LOGGED_IN},
        HealthCase{"BoxWithTelevisionUnplugged",
                   [] {
                       return phone(u"kestrova box"_s, [](MobileData& m) {
                           // The flag is read from the free-form payload. With no payload, as in
                           // the next case, the box is healthy.
                           m.payload = ValueMap{{u"televisionUnplugged"_s, true}};
                       });
                   },
                   DeviceHealth::NEED_FIXING},
        HealthCase{"BoxWithoutPayload", [] { return phone(u"kestrova box"_s); }, DeviceHealth::HEALTHY},
        HealthCase{"BoxNotAChildStillTracked",
                   [] {
                       Device d = phone(u"kestrova box"_s);
                       // On Windows this setting gives UNTRACKED, but a box is still checked and
                       // found healthy.
                       d.childDevice = false;
                       return d;
                   },
                   DeviceHealth::HEALTHY},
        HealthCase{"WebOnlineHealthy",
                   [] {
                       // For the web platform a refused permission, a device that is not a child's
                       // and a missing account all have no effect; being online is enough.
                       Device d = phone(u"web"_s, [](MobileData& m) { m.iosLocationPermission = false; });
                       d.childDevice = false;
                       d.lastSignedAccountId.reset();
                       return d;
                   },
                   DeviceHealth::HEALTHY},
        HealthCase{"WebOffline", [] { return statusRulesComputer(u"web"_s, 600); }, DeviceHealth::OFFLINE}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets only the session, so the platform and permissions play no part in these results.
Device withSession(bool finished, bool illegally, qint64 updatedSecondsAgo) {
    Device device;
    auto info = std::make_shared<device_session_info::SessionInfo>();
    info->finished = finished;
    info->illegally = illegally;
    info->updatedAt = ago(updatedSecondsAgo);
    device.lastSessionInfo = info;
    return device;
}

// Text and enum follow the same rule: a session is live only if it is unfinished and was updated
// recently. Otherwise the text gives its age and the enum reports FINISHED_NORMAL.
TEST(DeviceStatusRules, DescribesTheLatestSession) {
    records2_test::ScopedTexts texts({{u"page_device_view::in_use"_s, u"In use"_s},
                                      {u"page_device_view::unallowed_use"_s, u"Not allowed"_s}});
    const QDateTime localNow = now.toDateTime();
    // With no session there is no age to give, so a dash is shown.
    EXPECT_EQ(Device().getSessionStatusAt(now, localNow, u"en"_s), u"—"_s);
    EXPECT_EQ(withSession(false, false, 30).getSessionStatusAt(now, localNow, u"en"_s), u"In use"_s);
    EXPECT_EQ(withSession(false, true, 30).getSessionStatusAt(now, localNow, u"en"_s), u"Not allowed"_s);
    // Unfinished but last updated 600 seconds ago, so it no longer counts as in use and its age is
    // shown instead.
    EXPECT_EQ(withSession(false, false, 600).getSessionStatusAt(now, localNow, u"en"_s), u"10 minutes ago"_s);
    // Only 30 seconds old, but finished, so the age is shown and not "In use".
    EXPECT_EQ(withSession(true, false, 30).getSessionStatusAt(now, localNow, u"en"_s), u"30 seconds ago"_s);
    // Checks only that another language yields some text, without fixing its wording.
    EXPECT_FALSE(withSession(false, false, 600).getSessionStatusAt(now, localNow, u"de"_s).isEmpty());

    EXPECT_EQ(Device().getSessionStatusEnumAt(now), SessionStatusEnum::FINISHED_NORMAL);
    EXPECT_EQ(withSession(false, false, 30).getSessionStatusEnumAt(now), SessionStatusEnum::LIVE);
    EXPECT_EQ(withSession(false, true, 30).getSessionStatusEnumAt(now), SessionStatusEnum::LIVE_ILLEGAL);
    // Once a session is stale or finished, its illegal flag no longer shows in the enum.
    EXPECT_EQ(withSession(false, true, 600).getSessionStatusEnumAt(now), SessionStatusEnum::FINISHED_NORMAL);
    EXPECT_EQ(withSession(true, true, 1).getSessionStatusEnumAt(now), SessionStatusEnum::FINISHED_NORMAL);
}

TEST(DeviceStatusRules, ComparesTimeZonesByTheirOffsetAtTheInstant) {
    Device device;
    device.timezone = u"Europe/Berlin"_s;
    device.systemTimezone = u"Europe/Paris"_s;
    // The zone names differ, but Berlin and Paris have the same offset at this instant, so there
    // is no mismatch. London is an hour behind and does differ.
    EXPECT_FALSE(device.hasTimezoneMismatch(now));
    device.systemTimezone = u"Europe/London"_s;
    EXPECT_TRUE(device.hasTimezoneMismatch(now));
    EXPECT_TRUE(device.needsTimezoneAttention(now));
    device.acceptedSystemTimezone = u"Europe/London"_s;
    EXPECT_TRUE(device.isTimezoneMismatchAccepted());
    // Accepting the system zone silences the warning, although the offsets still differ.
    EXPECT_FALSE(device.needsTimezoneAttention(now));
    device.acceptedSystemTimezone.reset();
    // The acceptance was cleared first, so it is the custom zone setting alone that silences the
    // warning here.
    device.customTimeZone = true;
    EXPECT_FALSE(device.needsTimezoneAttention(now));
    // An unknown zone name has no offset to compare, so it gives no mismatch; a missing zone is
    // treated the same way.
    device.systemTimezone = u"Mars/Olympus"_s;
    EXPECT_FALSE(device.hasTimezoneMismatch(now));
    device.systemTimezone.reset();
    EXPECT_FALSE(device.hasTimezoneMismatch(now));
}

TEST(DeviceStatusRules, PermissionExtensionVersionAndPicture) {
    records2_test::ScopedTexts texts({{u"page_device_view::label_unknown"_s, u"Unknown"_s}});
    EXPECT_TRUE(phone(u"android"_s).isNotificationPermissionGranted());
    // A permission that was never reported counts as not granted.
    EXPECT_FALSE(phone(u"ios"_s, [](MobileData& m) { m.iosNotificationPermission.reset(); })
                     .isNotificationPermissionGranted());
    // A Mac has no mobile part and still counts as granted, whereas a web device without one does
    // not.
    EXPECT_TRUE(statusRulesComputer(u"darwin"_s, 0).isNotificationPermissionGranted());
    EXPECT_FALSE(statusRulesComputer(u"web"_s, 0).isNotificationPermissionGranted());

    Device mac = statusRulesComputer(u"darwin"_s, 0);
    mac.desktopData->vantorelInstalled = true;
    EXPECT_EQ(mac.vantorelInstalled(), std::optional(true));
    // An empty optional means that the question does not apply, which keeps it apart from "not
    // installed".
    EXPECT_EQ(phone(u"ios"_s).vantorelInstalled(), std::nullopt);
    EXPECT_EQ(Device().vantorelInstalled(), std::nullopt);

    // The registered text is "Unknown", so the expected result shows that the fallback is put into
    // lower case.
    EXPECT_EQ(mac.getAppVersion(), u"unknown"_s);
    mac.lastAppVersion = u"1.40.0+390"_s;
    EXPECT_EQ(mac.getAppVersion(), u"1.40.0+390"_s);

    EXPECT_EQ(mac.getOsImage().assetPath, std::optional<QString>(u"assets/svgs/device/darwin.svg"_s));
    DeviceFields web;
    // This text maps to WEB, which has no picture file and is drawn from an icon with its own
    // height and color.
    web.platform = u"null"_s;
    const DeviceOsImage hub = Device(web).getOsImage();
    EXPECT_FALSE(hub.assetPath.has_value());
    EXPECT_EQ(hub.iconCodePoint, std::optional<char16_t>(0xe335));
    EXPECT_EQ(hub.height, std::optional(18.0));
    EXPECT_EQ(hub.color, std::optional(QColor::fromRgba(0xFF008CEA)));

    struct Kid {
        QString id;
    };
    mac.lastSignedAvatarId = u"k2"_s;
    // Matches by id and returns a list, which is empty when no signed avatar is recorded.
    EXPECT_EQ(mac.getLastSignedAvatar(std::vector<Kid>{{u"k1"_s}, {u"k2"_s}}).size(), 1u);
    EXPECT_TRUE(Device().getLastSignedAvatar(std::vector<Kid>{{u"k1"_s}}).empty());
}

}  // namespace
