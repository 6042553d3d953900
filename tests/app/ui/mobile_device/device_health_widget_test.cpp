/*
 * Checks the device health panel at two levels. The table tests pass hand-built devices straight
 * to static functions of the widget and compare the returned write, permission rows, look or
 * second line with literal values. The panel tests show the real widget with injected
 * dependencies: devices arrive through a stream, while writes, opened guides and opened pages are
 * recorded in fixture lists instead of having real effects. Both levels build devices with the
 * same helper and share one fixed clock, so results don't depend on the day or time zone of the
 * run. A panel test must set the selected avatar before it shows the panel if the default one
 * doesn't suit.
 */
#include "app/ui/mobile_device/device_health_widget.h"
#include "app/utils/relative_time.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// Fixed "now" in UTC. Verdict cases count their last active time back from it, and the panel gets
// it as its clock, so relative texts come out the same on every run.
const QDateTime kHealthNow(QDate(2026, 5, 20), QTime(12, 0), QTimeZone::utc());

// Builds the baseline device that the cases vary. The id d1 has to match the id given to the panel
// in showPanel, or the panel would not find its device. Version 14 matters for Android, because
// the notification row depends on the version. Passing std::nullopt as data gives a device that
// has reported no mobile data at all, which differs from a default MobileData with unset flags.
Device healthDevice(const QString& platform, std::optional<MobileData> data = MobileData{},
                    DeviceUsageType usage = DeviceUsageType::ONLY_CHILD) {
    DeviceFields fields;
    fields.id = u"d1"_s;
    fields.name = u"Mia's phone"_s;
    fields.platform = platform;
    fields.platformVersion = u"14"_s;
    fields.mobileData = std::move(data);
    fields.deviceUsageType = usage;
    fields.lastSignedAccountId = u"fam"_s;
    return Device(std::move(fields));
}

// ---- Usage type -----------------------------------------------------------------------

struct UsageWriteCase {
    const char* name;
    QString platform;
    DeviceUsageType current;
    // Empty when the user picked nothing, which must lead to no write.
    std::optional<DeviceUsageType> chosen;
    // The complete set of fields to write, or empty when nothing may be written. The comparison is
    // on the whole map, so an extra or missing key fails the case.
    std::optional<ValueMap> expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of a dump of the raw bytes.
void PrintTo(const UsageWriteCase& c, std::ostream* os) { *os << c.name; }
class UsageWriteTable : public testing::TestWithParam<UsageWriteCase> {};

TEST_P(UsageWriteTable, OneWritePerPickedTypeOfAPhoneOrAComputer) {
    const UsageWriteCase& c = GetParam();
    EXPECT_EQ(DeviceHealthWidget::usageTypeWrite(healthDevice(c.platform, MobileData{}, c.current), c.chosen),
              c.expected);
}

// Expected write for a phone. Tracking and blocking follow the child flag, in-app notifications
// are switched on for every type, even a parent's own phone, and the logout time is 300
// throughout. For MIXED both flags are true: a child uses the phone, and it is shared.
ValueMap phoneWrite(const QString& type, bool child, bool shared) {
    return {{u"deviceUsageType"_s, type},     {u"enableTimeTracking"_s, child},
            {u"enableAppBlocking"_s, child},  {u"enableInAppNotification"_s, true},
            {u"mobileData.shared"_s, shared}, {u"mobileData.timeForLogout"_s, 300}};
}
// Expected write for a computer. It differs from the phone write in more than the key prefix:
// there is no blocking or in-app notification key, and the logout timeout has another key name.
ValueMap computerWrite(const QString& type, bool child, bool shared) {
    return {{u"deviceUsageType"_s, type},
            {u"enableTimeTracking"_s, child},
            {u"desktopData.shared"_s, shared},
            {u"desktopData.logoutTimeoutSeconds"_s, 300}};
}

// The first six cases cover each usage type on a phone and on a computer. The last four expect no
// write: the type is unchanged, nothing was picked, or the platform is neither phone nor computer.
// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageWriteTable,
    testing::Values(
        UsageWriteCase{"phone_only_parent", u"android"_s, DeviceUsageType::MIXED, DeviceUsageType::ONLY_PARENT,
                       phoneWrite(u"ONLY_PARENT"_s, false, false)},
        UsageWriteCase{"phone_only_child", u"ios"_s, DeviceUsageType::MIXED, DeviceUsageType::ONLY_CHILD,
                       phoneWrite(u"ONLY_CHILD"_s, true, false)},
        UsageWriteCase{"phone_mixed", u"android"_s, DeviceUsageType::ONLY_CHILD, DeviceUsageType::MIXED,
                       phoneWrite(u"MIXED"_s, true, true)},
        UsageWriteCase{"computer_mixed_to_only_parent", u"darwin"_s, DeviceUsageType::MIXED,
                       DeviceUsageType::ONLY_PARENT, computerWrite(u"ONLY_PARENT"_s, false, false)},
        UsageWriteCase{"computer_only_child", u"win32"_s, DeviceUsageType::MIXED, DeviceUsageType::ONLY_CHILD,
                       computerWrite(u"ONLY_CHILD"_s, true, false)},
        UsageWriteCase{"computer_mixed", u"win32"_s, DeviceUsageType::ONLY_PARENT, DeviceUsageType::MIXED,
                       computerWrite(u"MIXED"_s, true, true)},
        UsageWriteCase{"same_type", u"android"_s, DeviceUsageType::MIXED, DeviceUsageType::MIXED, std::nullopt},
        UsageWriteCase{"no_type", u"android"_s, DeviceUsageType::MIXED, std::nullopt, std::nullopt},
        UsageWriteCase{"box", u"kestrova box"_s, DeviceUsageType::MIXED, DeviceUsageType::ONLY_PARENT, std::nullopt},
        UsageWriteCase{"web_client", u"web"_s, DeviceUsageType::MIXED, DeviceUsageType::ONLY_CHILD, std::nullopt}),
    [](const testing::TestParamInfo<UsageWriteCase>& info) { return std::string(info.param.name); });

// ---- Permission rows ------------------------------------------------------------------

using Row = DeviceHealthWidget::PermissionRow;

struct PermissionCase {
    const char* name;
    Device device;
    // Whether the account has the location tracking feature. In the Android cases it decides if
    // the location row appears; the iOS cases expect that row either way.
    bool locationFeature;
    // The three lists are compared as vectors, so the order of the rows counts as well as their
    // content.
    std::vector<Row> tracking;
    std::vector<Row> blocking;
    std::vector<Row> notifications;
};
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }
class PermissionTable : public testing::TestWithParam<PermissionCase> {};

// Starts from an empty account document and adds the location feature only where the case asks for
// it. Only the tracking rows take the account; blocking and notification rows depend on the device
// alone.
TEST_P(PermissionTable, RowsFollowThePlatformTheSwitchesAndTheReportedFlags) {
    const PermissionCase& c = GetParam();
    Account account = Account::fromDocumentSnapshot(u"fam"_s, {});
    if (c.locationFeature)
        account.featuresEnabled.append(AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING));
    EXPECT_EQ(DeviceHealthWidget::trackingRows(c.device, account), c.tracking);
    EXPECT_EQ(DeviceHealthWidget::blockingRows(c.device), c.blocking);
    EXPECT_EQ(DeviceHealthWidget::notificationRows(c.device), c.notifications);
}

Device android(const QString& version, std::optional<MobileData> data = MobileData{}) {
    Device device = healthDevice(u"android"_s, std::move(data));
    device.platformVersion = version;
    return device;
}
// The app version decides whether the biometric row is listed, so iOS cases must state it.
Device iosWith(std::optional<QString> appVersion, MobileData data) {
    Device device = healthDevice(u"ios"_s, std::move(data));
    device.lastAppVersion = std::move(appVersion);
    return device;
}
// Every Android flag is granted except location, which is explicitly refused. That way the
// location row is seen as not granted while its neighbours are granted, which shows that each row
// reads its own flag.
MobileData grantedAndroid() {
    MobileData data;
    data.androidBatteryOptimization = data.androidAdminGranted = data.androidGrantedDrawOnTop = true;
    data.androidUsageStatsGranted = data.androidAccessibilityGranted = data.androidNotificationPermission = true;
    data.androidLocationPermission = false;
    return data;
}
// Leaves the other iOS flags unset, so the cases also show that an unset flag counts as not
// granted.
MobileData iosLocationOnly() {
    MobileData data;
    data.iosLocationPermission = true;
    return data;
}
// Takes the device by value, so the caller's device keeps its switches. Each switch governs one
// list: tracking, blocking or notifications.
Device switchedOff(Device device) {
    device.enableTimeTracking = false;
    device.enableAppBlocking = false;
    device.enableInAppNotification = false;
    return device;
}

// Blocking rows when no flag was reported. Shared by the case with unset flags and the case
// without any mobile data, as both must give the same rows.
const std::vector<Row> kAndroidBlockingUnset{{PermissionEnum::ANDROID_DISPLAY_OVER_OTHER, false},
                                             {PermissionEnum::ANDROID_USAGE_ACCESS, false},
                                             {PermissionEnum::ANDROID_ACCESSIBILITY, false}};

// Android 12 has no notification row, while 13 and 14 do. On iOS, app version 1.39.1+386 gets the
// biometric row and 1.39.0+380 does not, so the limit lies between these two. The last two cases
// turn the location feature on and still expect three empty lists, because switches that are off,
// or a computer, outweigh it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionTable,
    testing::Values(
        PermissionCase{"android_12_unset_flags",
                       android(u"12"_s),
                       false,
                       {{PermissionEnum::ANDROID_BATTERY_USAGE, false}, {PermissionEnum::ANDROID_ADMIN_APP, false}},
                       kAndroidBlockingUnset,
                       {}},
        PermissionCase{"android_13_has_notifications_and_location",
                       android(u"13"_s, grantedAndroid()),
                       true,
                       {{PermissionEnum::ANDROID_BATTERY_USAGE, true},
                        {PermissionEnum::ANDROID_ADMIN_APP, true},
                        {PermissionEnum::ANDROID_LOCATION, false, true}},
                       {{PermissionEnum::ANDROID_DISPLAY_OVER_OTHER, true},
                        {PermissionEnum::ANDROID_USAGE_ACCESS, true},
                        {PermissionEnum::ANDROID_ACCESSIBILITY, true}},
                       {{PermissionEnum::ANDROID_NOTIFICATION, true}}},
        PermissionCase{"android_without_mobile_data",
                       android(u"14"_s, std::nullopt),
                       false,
                       {{PermissionEnum::ANDROID_BATTERY_USAGE, false}, {PermissionEnum::ANDROID_ADMIN_APP, false}},
                       kAndroidBlockingUnset,
                       {{PermissionEnum::ANDROID_NOTIFICATION, false}}},
        PermissionCase{"ios_biometric_released",
                       iosWith(u"1.39.1+386"_s, iosLocationOnly()),
                       false,
                       {{PermissionEnum::IOS_LOCATION, true}, {PermissionEnum::IOS_BIOMETRIC, false}},
                       {{PermissionEnum::IOS_FAMILY_CONTROL, false}},
                       {{PermissionEnum::IOS_NOTIFICATION, false}}},
        PermissionCase{"ios_biometric_not_released",
                       iosWith(u"1.39.0+380"_s, iosLocationOnly()),
                       true,
                       {{PermissionEnum::IOS_LOCATION, true}},
                       {{PermissionEnum::IOS_FAMILY_CONTROL, false}},
                       {{PermissionEnum::IOS_NOTIFICATION, false}}},
        PermissionCase{"switches_off", switchedOff(android(u"14"_s)), true, {}, {}, {}},
        PermissionCase{"computer", healthDevice(u"darwin"_s), true, {}, {}, {}}),
    [](const testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

// ---- Verdicts ---------------------------------------------------------------------------

struct VerdictCase {
    const char* name;
    DeviceHealth health;
    QString platform;
    // Empty means that the device has never reported an active time.
    std::optional<int> minutesAgo;  // the last active time
    char16_t glyph;
    // Written without alpha, as 0xRRGGBB; the test adds the alpha byte before comparing.
    QRgb titleColour;
    // May hold the {} placeholder, which the test fills with the relative time when minutesAgo is
    // set.
    QString second;
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }
class VerdictTable : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTable, IconColourAndSecondLine) {
    const VerdictCase& c = GetParam();
    testing_support::ScopedTexts texts(u"page_device_view"_s, {{u"need_fixing_ksbox_message"_s, u"Box"_s},
                                                               {u"need_fixing_general_message"_s, u"General"_s},
                                                               {u"went_offline"_s, u"Went offline {}"_s},
                                                               {u"tracking_disabled"_s, u"Off"_s}});
    std::optional<MobileData> data = MobileData{};
    // With 90 minutes, the last active time is 12:00 minus 5400 seconds, which is 10:30 UTC.
    if (c.minutesAgo) data->lastHeartBeatAt = Timestamp::fromDateTime(kHealthNow.addSecs(-60 * *c.minutesAgo));
    const Device device = healthDevice(c.platform, data);
    const DeviceHealthWidget::Look look = DeviceHealthWidget::lookOf(c.health);
    EXPECT_EQ(look.glyph, c.glyph);
    // QColor::rgb() returns an opaque alpha of 0xFF, so 0x19B24A has to become 0xFF19B24A to
    // match.
    EXPECT_EQ(look.titleColor.rgb(), c.titleColour | 0xFF000000u);
    QString expected = c.second;
    if (c.minutesAgo)
        expected.replace(u"{}"_s, RelativeTime::format(kHealthNow.addSecs(-60 * *c.minutesAgo), kHealthNow));
    EXPECT_EQ(DeviceHealthWidget::secondLine(device, c.health, kHealthNow), expected);
}

// NEED_FIXING appears twice because its message differs between a box and other devices. OFFLINE
// appears twice because without a last active time there is no moment to name, so the second line
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTable,
    testing::Values(
        VerdictCase{"healthy", DeviceHealth::HEALTHY, u"android"_s, std::nullopt, 0xe92d, 0x19B24A, u""_s},
        VerdictCase{"fix_box", DeviceHealth::NEED_FIXING, u"kestrova box"_s, std::nullopt, 0xe869, 0xF8290D, u"Box"_s},
        VerdictCase{"fix_phone", DeviceHealth::NEED_FIXING, u"android"_s, std::nullopt, 0xe869, 0xF8290D, u"General"_s},
        VerdictCase{"offline_known", DeviceHealth::OFFLINE, u"android"_s, 90, 0xe2c1, 0xF58F00, u"Went offline {}"_s},
        VerdictCase{"offline_never_seen", DeviceHealth::OFFLINE, u"android"_s, std::nullopt, 0xe2c1, 0xF58F00, u""_s},
        VerdictCase{"not_logged_in", DeviceHealth::NOT_LOGGED_IN, u"ios"_s, std::nullopt, 0xe869, 0xF8290D, u""_s},
        VerdictCase{"untracked", DeviceHealth::UNTRACKED, u"win32"_s, std::nullopt, 0xe8f5, 0x374151, u"Off"_s}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// ---- The panel ----------------------------------------------------------------------------

class DeviceHealthPanelTest : public testing_support::ScreenTest {
protected:
    // The callbacks given to the panel capture this, so the window is closed here, while the
    // fixture's members still exist, and before the base class tears down.
    void TearDown() override {
        closeWindow();
        ScreenTest::TearDown();
    }
    // Shows a panel for device d1 with every outside effect replaced by a recorder. The staff flag
    // is captured by value, since the callback outlives this call.
    DeviceHealthWidget* showPanel(bool staff = false) {
        DeviceHealthWidget::Dependencies d;
        d.devices = liveSourceOf(devices);
        d.account = [this] { return account; };
        // Reads the member each time it is called, so a test can choose the avatar up to the
        // moment the panel asks for it.
        d.selectedAvatar = [this] { return selected; };
        d.isSuperAdmin = [staff] { return staff; };
        d.desktopEdition = true;
        // Both clocks give the same instant; if they differed, parts of the panel could disagree
        // about the time.
        d.now = [] { return Timestamp::fromDateTime(kHealthNow); };
        d.dateTimeNow = [] { return kHealthNow; };
        d.updateDevice = [this](const QString& id, const ValueMap& fields) { writes.push_back({id, fields}); };
        d.showHowToFix = [this](QWidget*, const QString& text) { guides << text; };
        d.isCurrentDevice = [](const Device&) { return false; };
        d.installOrShowGuide = [this](QWidget*, const Device& device) { guides << u"extension:"_s + device.id; };
        d.openSessions = [this](QWidget*, const QString& id) { opened << u"sessions:"_s + id; };
        d.openEvents = [this](QWidget*, const QString& deviceId) { opened << u"events:"_s + deviceId; };
        return show(new DeviceHealthWidget(std::move(d), u"d1"_s));
    }
    // The panel's one dropdown over T (the test id sits on its inner combo box).
    template <typename T>
    InputDropdownField<T>* dropdown() {
        // A class template can't carry its own Qt meta-object, so findChildren searches for the
        // common base and dynamic_cast picks the field with the wanted value type. The first match
        // wins, which is enough while the panel has one dropdown per type. Returns null if there
        // is none.
        for (InputDropdownFieldBase* field : window().findChildren<InputDropdownFieldBase*>())
            if (auto* typed = dynamic_cast<InputDropdownField<T>*>(field)) return typed;
        return nullptr;
    }
    static Avatar member(UserType type) {
        Avatar avatar;
        avatar.id = u"a"_s;
        avatar.name = u"A"_s;
        avatar.userType = type;
        return avatar;
    }

    ValueStreamController<std::vector<Device>> devices;
    std::optional<Account> account = Account::fromDocumentSnapshot(u"fam"_s, {});
    // A managing parent by default, so tests that don't care about the avatar get the parent's
    // view.
    std::optional<Avatar> selected = member(UserType::ACCOUNT_MANAGER);
    std::vector<std::pair<QString, ValueMap>> writes;
    QStringList guides;
    QStringList opened;
};

// Walks through the states: no list yet, a list with the device, then an empty list. The spinner
// must return when the device disappears from the stream, not just show before the first value.
TEST_F(DeviceHealthPanelTest, SpinnerUntilTheDeviceIsThereAndAgainWhenItLeaves) {
    DeviceHealthWidget* panel = showPanel();
    EXPECT_TRUE(get(u"tid_device_health_spinner"_s).isVisible());
    devices.add(std::vector<Device>{healthDevice(u"android"_s)});
    // Lets pending events run, so that the new list has reached the panel before the checks.
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_device_health_spinner"_s).isVisible());
    EXPECT_TRUE(panel->device());
    devices.add(std::vector<Device>{});
    testing_support::drainEvents();
    EXPECT_TRUE(get(u"tid_device_health_spinner"_s).isVisible());
    // Accepts a card that was removed as well as one that is merely hidden.
    QWidget* card = find(u"tid_device_health_card"_s);
    EXPECT_TRUE(!card || !card->isVisible());
}

TEST_F(DeviceHealthPanelTest, AFixGuideOpensTheGuideOfItsPlatformAndTheUsageTypeWritesAtOnce) {
    testing_support::ScopedTexts texts(
        u"page_device_view"_s, {{u"how_to_fix_android"_s, u"Android guide"_s}, {u"how_to_fix_ios"_s, u"iOS"_s}});
    // Starts at MIXED so that picking MIXED again can prove that an unchanged choice writes
    // nothing.
    devices.add(std::vector<Device>{healthDevice(u"android"_s, MobileData{}, DeviceUsageType::MIXED)});
    showPanel();
    QList<ProgressButton*> fixes = window().findChildren<ProgressButton*>(u"page_device_view::btn_fix_guide"_s);
    // Version 14 with unset flags gives two tracking rows, three blocking rows and one
    // notification row, each not granted and so with a fix button: 2 + 3 + 1 = 6. There is no
    // location row, because the default account lacks that feature.
    ASSERT_EQ(fixes.size(), 6) << "battery, admin, display over, usage access, accessibility, notifications";
    click(*fixes.front());
    EXPECT_EQ(guides, QStringList{u"Android guide"_s});

    auto* usage = dropdown<DeviceUsageType>();
    ASSERT_TRUE(usage);
    usage->choose(2);  // MIXED again: nothing
    EXPECT_TRUE(writes.empty());
    // Index 0 is ONLY_PARENT. The write must be recorded right after the choice, with no further
    // step.
    usage->choose(0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second.value(u"deviceUsageType"_s), Value(u"ONLY_PARENT"_s));
}

struct EventsButtonCase {
    const char* name;
    // Empty stands for nobody being selected.
    std::optional<UserType> selected;
    bool shown;
};
void PrintTo(const EventsButtonCase& c, std::ostream* os) { *os << c.name; }
class EventsButtonTable : public DeviceHealthPanelTest, public testing::WithParamInterface<EventsButtonCase> {};

// The avatar is set before the panel is shown. When the button isn't allowed, it must be missing
// from the window altogether, not just hidden.
TEST_P(EventsButtonTable, TheLogButtonOnlyWhileAParentIsSelected) {
    const EventsButtonCase& c = GetParam();
    selected = c.selected ? std::optional<Avatar>(member(*c.selected)) : std::nullopt;
    devices.add(std::vector<Device>{healthDevice(u"darwin"_s)});
    showPanel();
    QWidget* button = find(u"tid_btn_show_device_logs"_s);
    EXPECT_EQ(button != nullptr, c.shown);
    // In the child and nobody cases a missing button is the expected result, so there is nothing
    // to click.
    if (!button) return;
    click(*button);
    EXPECT_EQ(opened, QStringList{u"events:d1"_s});
}

INSTANTIATE_TEST_SUITE_P(Cases, EventsButtonTable,
                         testing::Values(EventsButtonCase{"parent", UserType::ACCOUNT_MANAGER, true},
                                         EventsButtonCase{"child", UserType::CHILD, false},
                                         EventsButtonCase{"nobody", std::nullopt, false}),
                         [](const testing::TestParamInfo<EventsButtonCase>& info) {
                             return std::string(info.param.name);
                         });

struct StaffCase {
    const char* name;
    bool staff;
    // The stored delay; empty means that none was ever set on the device.
    std::optional<qint64> delay;
    bool shown;
    // The expected delay as text, converted to a number for the check. Not used when the rows are
    // hidden.
    QString shownDelay;
};
void PrintTo(const StaffCase& c, std::ostream* os) { *os << c.name; }
class StaffRowsTable : public DeviceHealthPanelTest, public testing::WithParamInterface<StaffCase> {};

// Both permission flags are set for every case, so the control kind has something to show and only
// the staff flag can hide it.
TEST_P(StaffRowsTable, BackupDelayAndControlKindOnlyForStaff) {
    const StaffCase& c = GetParam();
    MobileData data;
    data.iosFamilyControl = true;
    data.iosIndividualScreenTimePermission = true;
    Device device = healthDevice(u"ios"_s, data);
    device.backupBlockDelayMinutes = c.delay;
    devices.add(std::vector<Device>{device});
    showPanel(c.staff);
    EXPECT_EQ(find(u"tid_backup_block_delay"_s) != nullptr, c.shown);
    EXPECT_EQ(find(u"tid_ios_family_control_kind"_s) != nullptr, c.shown);
    if (!c.shown) return;
    // The delay field is told apart from the usage type field by its value type, qint64.
    auto* delay = dropdown<qint64>();
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->currentValue(), c.shownDelay.toLongLong());
    EXPECT_EQ(find<QLabel>(u"tid_ios_family_control_kind"_s)->text(), u"Individual"_s);
}

// The parent case stores a delay of 5, which shows that the row is hidden because of the role and
// not for want of a value. For staff, an unset delay is shown as 3 and a stored 10 stays 10.
INSTANTIATE_TEST_SUITE_P(Cases, StaffRowsTable,
                         testing::Values(StaffCase{"parent", false, 5, false, u""_s},
                                         StaffCase{"staff_unset_shows_3", true, std::nullopt, true, u"3"_s},
                                         StaffCase{"staff_stored_10", true, 10, true, u"10"_s}),
                         [](const testing::TestParamInfo<StaffCase>& info) { return std::string(info.param.name); });

}  // namespace
