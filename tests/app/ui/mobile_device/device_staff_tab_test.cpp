/*
 * Checks the device page's staff tab on two levels. The first tables call static helpers that turn
 * a device into the field write or push request it would cause, or into nothing, and they need no
 * window. The screen tests build the tab through open(), use its controls and compare the recorded
 * writes, requests, toasts and links. Writes are never applied to the device, so a test that needs
 * the stored result adds a changed device to the stream. The clock stands still, which lets end
 * times be compared exactly.
 */
#include "app/ui/mobile_device/device_staff_tab.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// The dropdown of that test id (its combo box carries the id too).
template <typename T>
InputDropdownField<T>* staffDropdownIn(QWidget& window, const QString& id) {
    // A class template cannot carry Q_OBJECT, so the search runs over the base class and
    // dynamic_cast picks the value type. A field with the right id but another T is passed over,
    // and without a match the result is null.
    for (InputDropdownFieldBase* field : window.findChildren<InputDropdownFieldBase*>(id))
        if (auto* typed = dynamic_cast<InputDropdownField<T>*>(field)) return typed;
    return nullptr;
}

// Given in UTC so that the instant, and each timestamp derived from it, does not depend on the
// time zone of the machine.
const QDateTime kStaffNow(QDate(2026, 5, 20), QTime(12, 0), QTimeZone::utc());

// An argument without a value leaves its key out of the entry altogether. That is how the tests
// build an entry with no stored duration, or one with no end time, which the tab shows as invalid.
ValueMap staffLoggingEntry(std::optional<qint64> duration, std::optional<Value> endTime) {
    ValueMap entry;
    if (duration) entry.insert(u"duration"_s, Value(*duration));
    if (endTime) entry.insert(u"endTime"_s, *endTime);
    return entry;
}

// The id is fixed to "dev1" because the expected push requests, the links and the check in the
// updateDevice double all count on it. The platform string is what selects the sections on screen.
Device staffDevice(const QString& platform, ValueMap logging = {}, std::optional<MobileData> data = std::nullopt) {
    DeviceFields fields;
    fields.id = u"dev1"_s;
    fields.name = u"Device"_s;
    fields.platform = platform;
    fields.logging = std::move(logging);
    fields.mobileData = std::move(data);
    return Device(std::move(fields));
}

// ---- Logging rows ---------------------------------------------------------------------

struct LoggingTickCase {
    const char* name;
    QString key;
    // Without a value the entry has no duration key, and ticking falls back to 60 minutes.
    std::optional<qint64> storedDuration;
    bool on;
    std::optional<qint64> endMinutesFromNow;  // none: nothing written
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the bytes of the struct.
void PrintTo(const LoggingTickCase& c, std::ostream* os) { *os << c.name; }
class StaffLoggingTickTable : public testing::TestWithParam<LoggingTickCase> {};

TEST_P(StaffLoggingTickTable, TickingEndsTheEntryAfterItsDurationClearingEndsItNow) {
    const LoggingTickCase& c = GetParam();
    // Each case starts with an end time equal to now, so the expected value can come only from the
    // duration and the tick, not from what was stored.
    ValueMap logging{{c.key, Value(staffLoggingEntry(c.storedDuration, Value(Timestamp::fromDateTime(kStaffNow))))}};
    const auto write =
        DeviceStaffTab::loggingTickWrite(staffDevice(u"kestrova box"_s, logging), c.key, c.on, kStaffNow);
    // Returning here also keeps the code below from reading an optional that holds nothing.
    if (!c.endMinutesFromNow) {
        EXPECT_EQ(write, std::nullopt);
        return;
    }
    // The dotted path addresses one field, so the entry's duration is left alone. addSecs counts
    // seconds, hence the factor: 2880 minutes become 172800 seconds, two days, and 0 leaves the
    // end at now, which is how clearing a tick ends the entry.
    const ValueMap expected{{u"logging."_s + c.key + u".endTime"_s,
                             Value(Timestamp::fromDateTime(kStaffNow.addSecs(*c.endMinutesFromNow * 60)))}};
    EXPECT_EQ(write, expected);
}

// The last two rows guard the path the key is put into. A key "a.b" would be read as two levels
// and an empty key would leave a gap between the dots, so neither gives a write, whether ticked or
// cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaffLoggingTickTable,
    testing::Values(LoggingTickCase{"on_for_an_hour", u"sessionDebug"_s, 60, true, 60},
                    LoggingTickCase{"on_for_two_days", u"sessionDebug"_s, 2880, true, 2880},
                    LoggingTickCase{"on_without_a_duration_for_the_default_hour", u"localDebug"_s, std::nullopt, true,
                                    60},
                    LoggingTickCase{"off_now", u"sessionDebug"_s, 1440, false, 0},
                    LoggingTickCase{"a_dotted_key_writes_nothing", u"a.b"_s, 60, true, std::nullopt},
                    LoggingTickCase{"an_empty_key_writes_nothing", u""_s, 60, false, std::nullopt}),
    [](const testing::TestParamInfo<LoggingTickCase>& info) { return std::string(info.param.name); });

TEST(StaffLoggingDuration, FiveDurationsInMinutesAndTheirWrites) {
    std::vector<qint64> minutes;
    for (LoggingTimeType type : enumValues<LoggingTimeType>()) {
        minutes.push_back(LoggingTimeTypeExt::minutes(type));
        // Going to minutes and back must return the same type, which also means that no two types
        // share a number.
        EXPECT_EQ(LoggingTimeTypeExt::toLoggingTimeType(LoggingTimeTypeExt::minutes(type)), type);
    }
    // The order counts as well as the numbers: the box test below picks index 1 in the dropdown
    // and expects ten minutes.
    EXPECT_EQ(minutes, (std::vector<qint64>{1, 10, 60, 1440, 2880}));
    // The filled-in default of 60 reads as one hour; another number as none.
    EXPECT_EQ(LoggingTimeTypeExt::toLoggingTimeType(60), LoggingTimeType::HOUR);
    EXPECT_EQ(LoggingTimeTypeExt::toLoggingTimeType(45), std::nullopt);
    EXPECT_EQ(DeviceStaffTab::loggingDurationWrite(u"appBlocking"_s, LoggingTimeType::FORTY_EIGHT_HOUR),
              (ValueMap{{u"logging.appBlocking.duration"_s, Value(qint64(2880))}}));
    // A backtick in the key is refused just as a dot is for the tick, so no path is built from it.
    EXPECT_EQ(DeviceStaffTab::loggingDurationWrite(u"x`y"_s, LoggingTimeType::HOUR), std::nullopt);
}

// ---- Push requests --------------------------------------------------------------------

struct StaffPushCase {
    const char* name;
    QString platform;
    std::optional<MobileData> data;
    // No value means that no push may be sent to this device.
    std::optional<DeviceStaffTab::PushRequest> expected;
};
void PrintTo(const StaffPushCase& c, std::ostream* os) { *os << c.name; }
class StaffPushTable : public testing::TestWithParam<StaffPushCase> {};

TEST_P(StaffPushTable, ThePhoneIsAddressedByItsTokenElseItsTopic) {
    const StaffPushCase& c = GetParam();
    EXPECT_EQ(DeviceStaffTab::pushRequest(staffDevice(c.platform, {}, c.data), u"hi"_s, NotificationTtlType::ONE_HOUR),
              c.expected);
}

// The conditional yields the field itself, so the permission is set for the chosen platform only
// and the other keeps its default. Token and topic are optional because an empty string and a
// missing value are different inputs that must lead to the same fallback.
MobileData staffPushData(bool android, std::optional<QString> token, std::optional<QString> topic,
                         bool granted = true) {
    MobileData data;
    (android ? data.androidNotificationPermission : data.iosNotificationPermission) = granted;
    data.fcmToken = std::move(token);
    data.subscribedTopic = std::move(topic);
    return data;
}

// The ttl of 3600 seconds belongs to the ONE_HOUR that the table test passes in. Only the
// destination and the platform differ between the expected requests.
DeviceStaffTab::PushRequest staffPushTo(std::optional<QString> destination, bool android) {
    return {
        .deviceId = u"dev1"_s, .message = u"hi"_s, .destination = destination, .android = android, .ttlSeconds = 3600};
}

// With the token "tok" the topic is ignored, while an empty or missing token gives "top". Without
// permission there is no request even though both addresses are present, and a phone without
// mobile data has neither permission nor address.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaffPushTable,
    testing::Values(StaffPushCase{"android_token", u"android"_s, staffPushData(true, u"tok"_s, u"top"_s),
                                  staffPushTo(u"tok"_s, true)},
                    StaffPushCase{"ios_empty_token_uses_the_topic", u"ios"_s, staffPushData(false, u""_s, u"top"_s),
                                  staffPushTo(u"top"_s, false)},
                    StaffPushCase{"no_token_uses_the_topic", u"android"_s, staffPushData(true, std::nullopt, u"top"_s),
                                  staffPushTo(u"top"_s, true)},
                    StaffPushCase{"without_permission_nothing", u"android"_s,
                                  staffPushData(true, u"tok"_s, u"top"_s, false), std::nullopt},
                    StaffPushCase{"ios_without_data_nothing", u"ios"_s, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<StaffPushCase>& info) { return std::string(info.param.name); });

// ---- On screen ------------------------------------------------------------------------

class DeviceStaffTabTest : public testing_support::ScreenTest {
protected:
    template <typename T>
    InputDropdownField<T>* dropdown(const QString& id) {
        return staffDropdownIn<T>(window(), id);
    }
    // The callbacks handed to the tab capture this and fill the members below. The window is
    // therefore closed here, while those members still exist; by the time the base destructor runs
    // they are already destroyed.
    ~DeviceStaffTabTest() override { closeWindow(); }

    // An empty console address is a real input, not just a default: the tab then leaves out the
    // links that need it.
    DeviceStaffTab* open(Device device, bool locationFeature = true, QString console = u"https://console.test"_s) {
        devices.add(std::vector<Device>{std::move(device)});
        Account account = Account::fromDocumentSnapshot(u"fam"_s, {{u"name"_s, u"Smiths"_s}});
        // The feature is stored in the account by its text value, so the enum is converted before
        // it is appended.
        if (locationFeature)
            account.featuresEnabled.append(AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING));
        DeviceStaffTab::Dependencies d{
            .devices = liveSourceOf(devices),
            .accountId = [] { return u"fam"_s; },
            .account = [account] { return std::optional<Account>(account); },
            .dateTimeNow = [] { return kStaffNow; },
            .updateDevice = [this](QString deviceId, ValueMap fields) -> QCoro::Task<bool> {
                // An EXPECT is needed here because ASSERT leaves through a plain return, which a
                // coroutine may not contain.
                EXPECT_EQ(deviceId, u"dev1"_s);
                // Recorded before the answer, so a refused write shows up in the list too.
                writes.push_back(fields);
                co_return acceptWrites;
            },
            .sendNotification = [this](DeviceStaffTab::PushRequest request) -> QCoro::Task<std::optional<QString>> {
                sent.push_back(request);
                co_return sendError;
            },
            .showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); },
            .copyToClipboard = [this](const QString& text) { copied.append(text); },
            .openUrl = [this](const QUrl& url) { opened.append(url); },
            .webBaseUrl = u"https://web.test"_s,
            .consoleUrl = console,
            .projectId = u"proj"_s,
            .logsBucket = u"logs"_s,
        };
        return show(new DeviceStaffTab(std::move(d), u"dev1"_s));
    }

    ValueStreamController<std::vector<Device>> devices;
    std::vector<ValueMap> writes;
    bool acceptWrites = true;
    std::vector<DeviceStaffTab::PushRequest> sent;
    // No value tells the tab that the push went out, which is the answer the push test relies on.
    std::optional<QString> sendError;
    std::vector<std::pair<QString, ToastType>> toasts;
    QStringList copied;
    QList<QUrl> opened;
};

struct StaffSectionsCase {
    const char* name;
    QString platform;
    bool locationFeature;
    bool accuracy;
    bool logging;
    bool message;
};
void PrintTo(const StaffSectionsCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base next to the one from the screen fixture.
class StaffSectionsTable : public DeviceStaffTabTest, public testing::WithParamInterface<StaffSectionsCase> {};

TEST_P(StaffSectionsTable, SectionsFollowTheKindOfDevice) {
    const StaffSectionsCase& c = GetParam();
    open(staffDevice(c.platform), c.locationFeature);
    // Comparing the lookup with the flag checks both directions, so a section that appears where
    // it should not fails the case as well.
    EXPECT_EQ(find(u"page_device_view::location_accuracy"_s) != nullptr, c.accuracy);
    EXPECT_EQ(find(u"tid_staff_logging"_s) != nullptr, c.logging);
    EXPECT_EQ(find(u"tid_send_notification"_s) != nullptr, c.message);
    // The account copy and the device link do not depend on the platform, so they are expected in
    // every row.
    EXPECT_NE(find(u"tid_staff_account_copy"_s), nullptr);
    EXPECT_NE(find(u"tid_staff_device_link"_s), nullptr);
}

// Location accuracy needs both a phone and the account feature: the ios row lacks the feature, the
// box and the desktop have it but are not phones. The message section follows the phone alone, and
// logging the box alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaffSectionsTable,
    testing::Values(StaffSectionsCase{"desktop", u"darwin"_s, true, false, false, false},
                    StaffSectionsCase{"android", u"android"_s, true, true, false, true},
                    StaffSectionsCase{"phone_without_location_feature", u"ios"_s, false, false, false, true},
                    StaffSectionsCase{"box", u"kestrova box"_s, true, false, true, false}),
    [](const testing::TestParamInfo<StaffSectionsCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceStaffTabTest, LinksOpenTheConsoleAndCopyTheWebEdition) {
    open(staffDevice(u"darwin"_s));
    click(get(u"tid_staff_device_link"_s));
    click(get(u"tid_staff_account_link"_s));
    ASSERT_EQ(opened.size(), 2);
    // The document path data/devices/dev1 has to travel as one segment of the URL, so its slashes
    // are written as ~2F.
    EXPECT_EQ(opened[0], QUrl(u"https://console.test/u/1/project/proj/firestore/data~2Fdevices~2Fdev1"_s));
    EXPECT_EQ(opened[1], QUrl(u"https://console.test/u/1/project/proj/firestore/data~2Faccounts~2Ffam"_s));
    click(get(u"tid_staff_device_copy"_s));
    // The copied address leads to the web edition and is built from the account and device ids, so
    // it does not need the console address.
    EXPECT_EQ(copied, QStringList{u"https://web.test/#/devices?a=fam&redirectDeviceId=dev1"_s});
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::INFO);
}

TEST_F(DeviceStaffTabTest, WithoutAConsoleAddressItsLinksAreLeftOut) {
    open(staffDevice(u"darwin"_s), true, QString());
    EXPECT_EQ(find(u"tid_staff_account_link"_s), nullptr);
    EXPECT_EQ(find(u"tid_staff_device_link"_s), nullptr);
    EXPECT_NE(find(u"tid_staff_account_copy"_s), nullptr);
    // This button has no fixed test id here and is looked up by its caption, which is shown in
    // capitals.
    EXPECT_EQ(find(locText(u"page_device_view"_s, u"open_logs"_s).toUpper()), nullptr);
}

TEST_F(DeviceStaffTabTest, UploadTurnsBusyUntilTheDeviceClearsItsFlag) {
    // Fixes the two captions for this test, so the buttons can be found as UPLOAD LOGS and OPEN
    // LOGS.
    testing_support::ScopedTexts texts(u"page_device_view"_s,
                                       {{u"btn_upload_logs"_s, u"Upload logs"_s}, {u"open_logs"_s, u"Open logs"_s}});
    Device device = staffDevice(u"android"_s);
    open(device);
    click(get(u"UPLOAD LOGS"_s));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (ValueMap{{u"uploadLog"_s, Value(true)}}));

    // The test plays the device's side: the click only recorded a write, and the button turns busy
    // when the stream delivers the flag.
    device.uploadLog = true;
    devices.add(std::vector<Device>{device});
    auto* upload = find<ProgressButton>(u"UPLOAD LOGS"_s);
    ASSERT_NE(upload, nullptr);
    EXPECT_TRUE(upload->isBusy());
    EXPECT_FALSE(get(u"OPEN LOGS"_s).isEnabled());
    // A click on the busy button must not ask for a second upload, so the count stays at one.
    click(*upload);
    EXPECT_EQ(writes.size(), 1u);

    device.uploadLog = false;
    devices.add(std::vector<Device>{device});
    EXPECT_FALSE(find<ProgressButton>(u"UPLOAD LOGS"_s)->isBusy());
    click(get(u"OPEN LOGS"_s));
    ASSERT_EQ(opened.size(), 1);
    // The folder is made of the account id and then the device id, fam before dev1, again with ~2F
    // for the slashes.
    EXPECT_EQ(opened[0],
              QUrl(u"https://console.test/u/0/project/proj/storage/logs/files/~2Fkestrova_logs~2Ffam~2Fdev1"_s));
}

TEST_F(DeviceStaffTabTest, ARefusedWriteShowsAnErrorToast) {
    acceptWrites = false;
    open(staffDevice(u"darwin"_s));
    auto* ignore = find<SwitchTextField>(locText(u"page_device_view"_s, u"switch_ignore_misconfiguration"_s));
    ASSERT_NE(ignore, nullptr);
    click(*ignore);
    ASSERT_TRUE(waitUntil([this] { return !toasts.empty(); }));
    // The write was really attempted; the error comes from the store's false answer and not from a
    // check made beforehand.
    EXPECT_EQ(writes, (std::vector<ValueMap>{{{u"ignoreMisconfiguration"_s, Value(true)}}}));
    EXPECT_EQ(toasts.back(),
              std::make_pair(locText(u"page_device_view"_s, u"staff_write_refused"_s), ToastType::ERROR));
}

TEST_F(DeviceStaffTabTest, BoxRowsShowTheirStateAndWriteTheirEntries) {
    // Three states side by side: sessionDebug ends ten minutes after now and is ticked,
    // appBlocking ended one minute ago and is clear, and brokenDebug has no end time and gets the
    // invalid row.
    ValueMap logging{
        {u"sessionDebug"_s, Value(staffLoggingEntry(60, Value(Timestamp::fromDateTime(kStaffNow.addSecs(600)))))},
        {u"appBlocking"_s, Value(staffLoggingEntry(45, Value(Timestamp::fromDateTime(kStaffNow.addSecs(-60)))))},
        {u"brokenDebug"_s, Value(staffLoggingEntry(60, std::nullopt))}};
    open(staffDevice(u"kestrova box"_s, logging));
    EXPECT_NE(find(u"tid_logging_invalid_brokenDebug"_s), nullptr);
    auto* session = find<CheckboxField>(u"tid_logging_check_sessionDebug"_s);
    auto* blocking = find<CheckboxField>(u"tid_logging_check_appBlocking"_s);
    ASSERT_TRUE(session && blocking);
    EXPECT_TRUE(session->value());
    EXPECT_FALSE(blocking->value());
    EXPECT_EQ(dropdown<LoggingTimeType>(u"tid_sessionDebug"_s)->currentValue(), LoggingTimeType::HOUR);
    // The stored 45 minutes match none of the five choices, so the dropdown stays empty rather
    // than showing the nearest one.
    EXPECT_EQ(dropdown<LoggingTimeType>(u"tid_appBlocking"_s)->currentValue(), std::nullopt);

    click(*blocking);
    dropdown<LoggingTimeType>(u"tid_appBlocking"_s)->choose(1);
    ASSERT_EQ(writes.size(), 2u);
    // The tick uses the stored 45 minutes although the dropdown shows no choice: 45 * 60 is 2700
    // seconds, so the entry ends at 12:45. The default hour applies only when no duration is
    // stored.
    EXPECT_EQ(
        writes[0],
        (ValueMap{{u"logging.appBlocking.endTime"_s, Value(Timestamp::fromDateTime(kStaffNow.addSecs(45 * 60)))}}));
    // Index 1 is the second choice, ten minutes. Choosing a duration writes that field alone and
    // does not move the end time.
    EXPECT_EQ(writes[1], (ValueMap{{u"logging.appBlocking.duration"_s, Value(qint64(10))}}));
}

TEST_F(DeviceStaffTabTest, APushIsSentOnlyToAPhoneThatMayBeNotified) {
    open(staffDevice(u"android"_s, {}, staffPushData(true, u""_s, u"topic"_s, false)));
    auto* field = find<InputField>(u"page_device_view::notification_message"_s);
    ASSERT_NE(field, nullptr);
    QWidget& send = get(u"tid_send_notification"_s);
    EXPECT_FALSE(send.isEnabled());
    // Blanks alone do not count as a message, so the button stays off. They remain in the field,
    // and the text typed next is added behind them.
    type(*field->lineEdit(), u"  "_s);
    EXPECT_FALSE(send.isEnabled());
    type(*field->lineEdit(), u"Hello"_s);
    EXPECT_TRUE(send.isEnabled());
    // The button looks at the text only. Permission is checked on the click, which here ends in a
    // toast and no request.
    click(send);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, locText(u"page_device_view"_s, u"device_not_allowed_notifications"_s));

    // Only the permission changes. The typed text has to survive this update, because the request
    // below carries it without any further typing.
    devices.add(std::vector<Device>{staffDevice(u"android"_s, {}, staffPushData(true, u""_s, u"topic"_s, true))});
    dropdown<NotificationTtlType>(u"tid_notification_ttl"_s)->choose(4);
    click(get(u"tid_send_notification"_s));
    ASSERT_TRUE(waitUntil([this] { return toasts.size() == 2; }));
    ASSERT_EQ(sent.size(), 1u);
    // The message goes out as typed, with its two leading blanks, and the empty token makes the
    // topic the destination. Choice 4 of the ttl list is one day: 24 * 3600 = 86400 seconds.
    EXPECT_EQ(sent[0], (DeviceStaffTab::PushRequest{.deviceId = u"dev1"_s,
                                                    .message = u"  Hello"_s,
                                                    .destination = u"topic"_s,
                                                    .android = true,
                                                    .ttlSeconds = 86400}));
    EXPECT_EQ(toasts[1].first, locText(u"page_device_view"_s, u"notification_was_sent"_s));
    // Emptying the field after a successful push also turns the button off, so a second click
    // cannot send the same message again.
    EXPECT_TRUE(find<InputField>(u"page_device_view::notification_message"_s)->text().isEmpty());
    EXPECT_FALSE(get(u"tid_send_notification"_s).isEnabled());
}

}  // namespace
