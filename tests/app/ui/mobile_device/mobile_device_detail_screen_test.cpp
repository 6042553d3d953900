/*
 * Drives the complete device detail screen with in-memory streams and recording callbacks. SetUp
 * provides the avatars and an empty command list, open() adds the device and builds the screen,
 * and a test then acts on a widget, settles the event queue and compares what was recorded. Writes
 * are not applied to the device, so a test plays the store by adding a changed device or command
 * to its stream. Labels of fixed minimum height stand in for the health and time panels, and the
 * countdown of a confirmation runs on a clock the test moves by hand.
 */
#include "app/ui/mobile_device/mobile_device_detail_screen.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/overlay/popup_stack_manager.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One instant serves as the screen's now, as the time given to each command and as the last update
// of a session, so nothing in these tests ages.
const platform::Timestamp kDeviceScreenNoon = platform::Timestamp::fromMillisecondsSinceEpoch(1'780'000'000'000);

Device deviceScreenDevice(Device::Changes changes) {
    // Fills in only what the test left open, so a test names just the fields it is about. The
    // account id is set in any case.
    if (!changes.id) changes.id = u"dev"_s;
    if (!changes.name) changes.name = u"Tim's phone"_s;
    if (!changes.platform) changes.platform = u"android"_s;
    changes.accountIds = QStringList{u"acc"_s};
    return Device().copyWith(changes);
}

// The target decides whose screen shows the command: the tests use "dev" for the device on screen
// and "elsewhere" for one that must be ignored.
Action deviceScreenAction(const QString& id, const QString& kind, const QString& target) {
    return Action(kind, kDeviceScreenNoon, u"here"_s, std::nullopt, std::nullopt, u"parent"_s,
                  {.id = id, .targetDeviceId = target});
}

std::shared_ptr<device_session_info::SessionInfo> deviceScreenSession(bool finished) {
    auto info = std::make_shared<device_session_info::SessionInfo>();
    info->finished = finished;
    // Equal to the screen's now, so a session differs between cases only by its finished flag.
    info->updatedAt = kDeviceScreenNoon;
    return info;
}

class MobileDeviceDetailScreenTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(620, 900);
        addPopupLayer();
        avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"kid"_s, .name = u"Tim"_s})});
        // An empty list says that there are no open commands, which is different from a stream
        // that has not delivered anything yet.
        actions.add(std::vector<Action>{});
    }

    MobileDeviceDetailScreen* open(const Device& shown, bool scrollToBottom = false) {
        devices.add(std::vector<Device>{shown});
        MobileDeviceDetailScreen::Dependencies d;
        d.facts.isSuperAdmin = liveSourceOf(staff);
        d.devices = liveSourceOf(devices);
        d.avatars = liveSourceOf(avatars);
        d.unhandledActions = liveSourceOf(actions);
        // A device opened with the id "here" is therefore the computer the app runs on, which
        // changes the title.
        d.thisDeviceId = [] { return std::optional<QString>(u"here"_s); };
        d.now = [] { return kDeviceScreenNoon; };
        // Derived from the same instant as now, so the two clocks cannot disagree.
        d.localNow = [] { return QDateTime::fromMSecsSinceEpoch(kDeviceScreenNoon.millisecondsSinceEpoch()); };
        d.language = [] { return u"en"_s; };
        d.updateDevice = [this](const QString& id, const platform::ValueMap& fields) {
            // Compares with the member that open() sets, so a write for another device fails the
            // test at once.
            EXPECT_EQ(id, device.id);
            writes.push_back(fields);
        };
        d.setUnlockPin = [this](QString, QString pin) -> QCoro::Task<bool> {
            pins.append(pin);
            co_return pinStored;
        };
        d.accountLogout = [this](const QString& target) { accountLogouts.append(target); };
        d.avatarLogout = [this](const QString& target) { avatarLogouts.append(target); };
        d.cancelAction = [this](const Action& action) { cancelled.append(*action.id); };
        d.deleteDevice = [this](Device gone) -> QCoro::Task<bool> {
            deletions.append(gone.id);
            co_return deleteSucceeds;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        d.openUrl = [this](const QUrl& url) { opened.append(url); };
        d.healthWidget = [](const QString& id, QWidget* parent) {
            auto* standIn = new QLabel(u"health of "_s + id, parent);
            standIn->setObjectName(u"tid_stand_in_health"_s);
            standIn->setMinimumHeight(400);
            return standIn;
        };
        d.timeWidget = [](const QString&, QWidget* parent) {
            auto* standIn = new QLabel(u"time"_s, parent);
            standIn->setObjectName(u"tid_stand_in_time"_s);
            standIn->setMinimumHeight(300);
            return standIn;
        };
        // Has to be set before the screen exists, because the updateDevice callback reads it.
        // Tests also start from it when they send a changed device.
        device = shown;
        screen = show(new MobileDeviceDetailScreen(std::move(d), {.deviceId = shown.id, .scrollToBottom = scrollToBottom}));
        // The screen is the context object as well as the sender, so the connection ends together
        // with it.
        QObject::connect(screen, &MobileDeviceDetailScreen::closeRequested, screen, [this] { ++closes; });
        settle();
        return screen;
    }
    void settle() { testing_support::drainEvents(); }
    QString title() { return find<QLabel>(u"tid_device_detail_title"_s)->text(); }
    // The field whose editor carries the test id.
    InputField* field(const QString& id) {
        // The test id sits on the inner editor, so the loop climbs through the parents until it
        // meets the field around it. An unknown id skips the loop and ends in the recorded failure
        // and a null, which the callers assert on.
        for (QObject* at = find<QWidget>(id); at; at = at->parent())
            if (auto* input = qobject_cast<InputField*>(at)) return input;
        ADD_FAILURE() << "no field " << id.toStdString();
        return nullptr;
    }
    MobileConfirmDialog* confirmation(const QString& id) {
        // A closed dialog can still be a child of the window for a while, so the closed ones are
        // passed over.
        for (auto* shown : window().findChildren<MobileConfirmDialog*>(id))
            if (!shown->closed()) return shown;
        return nullptr;
    }
    // Past the 3-second countdown, then yes.
    void confirm(const QString& id) {
        MobileConfirmDialog* dialog = confirmation(id);
        // An ASSERT in a helper leaves only the helper; the calling test goes on and fails at its
        // own checks.
        ASSERT_NE(dialog, nullptr);
        // Submitting during the countdown must be refused, otherwise the delay would protect
        // nothing.
        EXPECT_FALSE(dialog->submit());
        // Moving the clock and then giving the tick by hand lets the countdown run out without
        // three real seconds of waiting.
        advanceClock(std::chrono::seconds(3));
        dialog->tick();
        settle();
        ASSERT_TRUE(dialog->submit());
        settle();
    }

    ValueStreamController<bool> staff{false};
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Action>> actions;
    // The device as it was opened. It does not follow later writes or stream values.
    Device device;
    MobileDeviceDetailScreen* screen = nullptr;
    std::vector<platform::ValueMap> writes;
    QStringList pins;
    bool pinStored = true;
    QStringList accountLogouts, avatarLogouts, cancelled, deletions;
    bool deleteSucceeds = true;
    std::vector<std::pair<QString, ToastType>> toasts;
    QList<QUrl> opened;
    int closes = 0;
};

TEST_F(MobileDeviceDetailScreenTest, TitleNamesThisComputerOrCutsLongNames) {
    open(deviceScreenDevice({.id = u"here"_s, .name = u"Mac"_s, .platform = u"darwin"_s}));
    // The id matches this computer, so the name "Mac" does not appear in the title at all.
    EXPECT_EQ(title(), locText(u"page_device_view"_s, u"this_app_settings"_s));
    // The first screen has to go before the second is opened, so that a lookup by test id finds
    // the new title.
    closeWindow();
    // One letter over the limit: 31 letters are cut to 30, followed by the ellipsis, a blank and
    // the word for settings.
    const QString longName = QString(31, u'a');
    open(deviceScreenDevice({.name = longName}));
    EXPECT_EQ(title(), QString(30, u'a') + u"… "_s + locText(u"global"_s, u"settings"_s));
}

TEST_F(MobileDeviceDetailScreenTest, TabsFollowTheBoxAndTheStaffRole) {
    open(deviceScreenDevice({}));
    // The order is the tab index as well: general is 0, users 1 and modes 2. Other tests switch
    // tabs by these numbers.
    EXPECT_EQ(screen->tabKinds(), (std::vector{MobileDeviceDetailScreen::TabKind::general,
                                               MobileDeviceDetailScreen::TabKind::users,
                                               MobileDeviceDetailScreen::TabKind::modes}));
    // The role arrives while the screen is open, so the staff tab has to appear without reopening
    // it.
    staff.add(true);
    settle();
    EXPECT_EQ(screen->tabKinds().back(), MobileDeviceDetailScreen::TabKind::staff);
    closeWindow();
    // The stream belongs to the fixture and outlives the first screen, so the role is taken back
    // before the second one is built.
    staff.add(false);
    open(deviceScreenDevice({.platform = u"kestrova box"_s}));
    EXPECT_EQ(screen->tabKinds().back(), MobileDeviceDetailScreen::TabKind::box);
    // A box has no time panel.
    EXPECT_EQ(find<QLabel>(u"tid_stand_in_time"_s), nullptr);
    EXPECT_NE(find<QLabel>(u"tid_stand_in_health"_s), nullptr);
}

TEST_F(MobileDeviceDetailScreenTest, AVanishedDeviceTurnsIntoTheNotFoundViewWhoseOkCloses) {
    open(deviceScreenDevice({}));
    // The device is missing from the new list, which is how the screen learns that it was deleted.
    devices.add(std::vector<Device>{});
    settle();
    QWidget* notFound = find<QWidget>(u"tid_device_not_found"_s);
    ASSERT_NE(notFound, nullptr);
    EXPECT_TRUE(notFound->isVisible());
    click(get(u"global::btn_big_ok"_s));
    // The screen does not close itself. It emits closeRequested once and leaves the closing to its
    // owner.
    EXPECT_EQ(closes, 1);
}

struct NameCase {
    const char* typed;
    bool written;
};

class DeviceScreenNameTest : public MobileDeviceDetailScreenTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DeviceScreenNameTest, OnlyANameWithTextIsWrittenAsTyped) {
    open(deviceScreenDevice({}));
    InputField* name = field(u"page_device_view::device_name"_s);
    ASSERT_NE(name, nullptr);
    // The field starts with the stored name, so it is emptied first; otherwise the typed text
    // would be added to "Tim's phone".
    name->lineEdit()->selectAll();
    QTest::keyClick(name->lineEdit(), Qt::Key_Delete);
    type(*name->lineEdit(), QString::fromUtf8(GetParam().typed));
    settle();
    // A write can follow each keystroke, so only the last one has to hold the full text.
    const auto last = writes.empty() ? std::nullopt : std::optional(writes.back());
    if (GetParam().written) {
        ASSERT_TRUE(last.has_value());
        // The blanks around "Tab" are kept. Trimming serves only to decide whether there is any
        // text, not to change what is stored.
        EXPECT_EQ(last->value(u"name"_s).toString(), QString::fromUtf8(GetParam().typed));
    } else {
        // Nothing but the leading letters of earlier keystrokes; the blank text itself never.
        for (const auto& fields : writes) EXPECT_FALSE(fields.value(u"name"_s).toString().trimmed().isEmpty());
        EXPECT_TRUE(name->isInError());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceScreenNameTest,
                         testing::Values(NameCase{"", false}, NameCase{"   ", false}, NameCase{" Tab ", true}));

struct PinCase {
    const char* typed;
    // The pins handed to the store, in order. There can be several, because each keystroke that
    // leaves a valid pin stores it.
    QStringList stored;
    const char* shown;
};

class DeviceScreenPinTest : public MobileDeviceDetailScreenTest, public testing::WithParamInterface<PinCase> {};

TEST_P(DeviceScreenPinTest, TheQuitPinTakesFourToSixDigitsOnly) {
    // Opened as a Windows device, whose general tab has the field for the quit pin.
    open(deviceScreenDevice({.platform = u"win32"_s}));
    InputField* pin = field(u"page_device_view::device_quit_pin"_s);
    ASSERT_NE(pin, nullptr);
    type(*pin->lineEdit(), QString::fromUtf8(GetParam().typed));
    settle();
    EXPECT_EQ(pins, GetParam().stored);
    EXPECT_EQ(pin->text(), QString::fromUtf8(GetParam().shown));
}

// Three digits are too few and nothing is stored. In "12a3b4" the letters are dropped, so the
// first valid pin is 1234 after the last key. "1234567" stores at four, five and six digits; the
// seventh is dropped, so neither the store nor the field sees it.
INSTANTIATE_TEST_SUITE_P(
    Pins, DeviceScreenPinTest,
    testing::Values(PinCase{"123", {}, "123"}, PinCase{"1234", {u"1234"_s}, "1234"},
                    PinCase{"12a3b4", {u"1234"_s}, "1234"},
                    PinCase{"1234567", {u"1234"_s, u"12345"_s, u"123456"_s}, "123456"}));

TEST_F(MobileDeviceDetailScreenTest, TheQuitPinIsHiddenUntilTheEyeShowsItAndAFailedStoreSaysSo) {
    open(deviceScreenDevice({.platform = u"win32"_s, .unlockPin = u"4321"_s}));
    InputField* pin = field(u"page_device_view::device_quit_pin"_s);
    ASSERT_NE(pin, nullptr);
    QLineEdit* line = pin->lineEdit();
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    QAction* eye = line->findChild<QAction*>(u"tid_device_quit_pin_eye"_s);
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    EXPECT_EQ(line->echoMode(), QLineEdit::Normal);
    // A second press has to hide the pin again, so the eye works as a toggle and not as a one-way
    // reveal.
    eye->trigger();
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    pinStored = false;
    // The digit is added to the stored 4321 and gives 43215. Five digits are valid, so exactly one
    // store is tried, and it answers false.
    type(*line, u"5"_s);
    settle();
    EXPECT_EQ(pins, QStringList{u"43215"_s});
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
}

TEST_F(MobileDeviceDetailScreenTest, TheSharedSwitchWritesThreeHundredSecondsOnlyWhenNoDelayIsStored) {
    // The device has no mobile data here, so no delay is stored yet.
    open(deviceScreenDevice({.deviceUsageType = DeviceUsageType::MIXED}));
    auto* shared = find<SwitchTextField>(u"page_device_view::label_shared"_s);
    ASSERT_NE(shared, nullptr);
    shared->switchField()->toggleByUser();
    settle();
    ASSERT_EQ(writes.size(), 1u);
    // Flag and delay go out in one write, so no reader meets a shared phone without a delay. 300
    // seconds are five minutes.
    EXPECT_EQ(writes[0], (platform::ValueMap{{u"mobileData.shared"_s, true}, {u"mobileData.timeForLogout"_s, qint64(300)}}));
    // The store answers: shared with its delay; the delay row shows it.
    MobileData data;
    data.shared = true;
    data.timeForLogout = 300;
    devices.add(std::vector<Device>{device.copyWith({.mobileData = data})});
    settle();
    EXPECT_NE(find<DurationField>(u"label_time_for_logout"_s), nullptr);
    // The switch is looked up again after the update instead of reusing the earlier pointer, as
    // the row may have been rebuilt.
    find<SwitchTextField>(u"page_device_view::label_shared"_s)->switchField()->toggleByUser();
    settle();
    ASSERT_EQ(writes.size(), 2u);
    // Switching off writes the flag alone, so the stored 300 seconds stay for the next time.
    EXPECT_EQ(writes[1], (platform::ValueMap{{u"mobileData.shared"_s, false}}));
}

TEST_F(MobileDeviceDetailScreenTest, TheDesktopSharedSwitchWritesItselfAlone) {
    open(deviceScreenDevice({.platform = u"win32"_s, .deviceUsageType = DeviceUsageType::MIXED}));
    find<SwitchTextField>(u"page_device_view::label_shared"_s)->switchField()->toggleByUser();
    settle();
    ASSERT_EQ(writes.size(), 1u);
    // A desktop keeps the flag under desktopData and gets no logout delay with it.
    EXPECT_EQ(writes[0], (platform::ValueMap{{u"desktopData.shared"_s, true}}));
}

struct LogoutCase {
    const char* name;
    bool signedIn;
    // No value means that the device has no session info at all, which differs from a session that
    // is known to be finished.
    std::optional<bool> sessionFinished;
    QStringList pending;  // the kinds of open commands for the device
    // What the screen should show, in this order: the two sign-out buttons, then the two notices
    // that a sign-out is under way.
    bool accountButton, avatarButton, accountPending, avatarPending;
};

class DeviceScreenLogoutTest : public MobileDeviceDetailScreenTest, public testing::WithParamInterface<LogoutCase> {};

TEST_P(DeviceScreenLogoutTest, TheSignOutControlsFollowTheSessionAndTheOpenCommands) {
    const LogoutCase& c = GetParam();
    // This local hides the fixture's method of the same name, which is why the call further down
    // goes through this->open.
    std::vector<Action> open;
    // The kind serves as the id too, which is enough here because nothing is cancelled.
    for (const QString& kind : c.pending) open.push_back(deviceScreenAction(kind, kind, u"dev"_s));
    // Commands for other devices are not this screen's.
    open.push_back(deviceScreenAction(u"other"_s, u"Device logout"_s, u"elsewhere"_s));
    // Replaces the empty list from SetUp before the screen is built, so the screen starts with the
    // commands already open.
    actions.add(open);
    Device::Changes changes{};
    if (c.signedIn) changes.lastSignedAccountId = u"acc"_s;
    if (c.sessionFinished) changes.lastSessionInfo = deviceScreenSession(*c.sessionFinished);
    this->open(deviceScreenDevice(changes));
    EXPECT_EQ(find<QWidget>(u"drawer_mobile::menu_logout_account"_s) != nullptr, c.accountButton);
    EXPECT_EQ(find<QWidget>(u"drawer_mobile::menu_logout_avatar"_s) != nullptr, c.avatarButton);
    EXPECT_EQ(find<QWidget>(u"page_device_view::logging_out_from_account"_s) != nullptr, c.accountPending);
    EXPECT_EQ(find<QWidget>(u"page_device_view::logging_out_avatar"_s) != nullptr, c.avatarPending);
}

// A pending account sign-out hides both buttons, since it ends the user's session as well. A
// pending user sign-out hides only its own button and leaves the account one. Without a signed-in
// account nothing is shown, even if a command is still open.
INSTANTIATE_TEST_SUITE_P(
    Controls, DeviceScreenLogoutTest,
    testing::Values(
        LogoutCase{"NotSignedInShowsNothingEvenWhenPending", false, false, {u"Device logout"_s}, false, false, false,
                   false},
        LogoutCase{"LiveSessionShowsBoth", true, false, {}, true, true, false, false},
        LogoutCase{"FinishedSessionHidesTheUserSignOut", true, true, {}, true, false, false, false},
        LogoutCase{"PendingAccountSignOutHidesTheUserButton", true, false, {u"Device logout"_s}, false, false, true,
                   false},
        LogoutCase{"PendingUserSignOut", true, false, {u"Avatar logout"_s}, true, false, false, true}),
    [](const testing::TestParamInfo<LogoutCase>& info) { return std::string(info.param.name); });

TEST_F(MobileDeviceDetailScreenTest, SignOutsAreQueuedForTheDeviceAndCancelledByTheirIds) {
    open(deviceScreenDevice({.lastSignedAccountId = u"acc"_s, .lastSessionInfo = deviceScreenSession(false)}));
    // Signing out the user is queued at once, while signing out the account has to pass the
    // confirmation dialog first.
    click(get(u"drawer_mobile::menu_logout_avatar"_s));
    EXPECT_EQ(avatarLogouts, QStringList{u"dev"_s});
    click(get(u"drawer_mobile::menu_logout_account"_s));
    confirm(u"tid_account_logout_dialog"_s);
    EXPECT_EQ(accountLogouts, QStringList{u"dev"_s});
    // The callback only recorded the request. Adding the command to the stream is what brings up
    // the notice with its cancel button.
    actions.add(std::vector<Action>{deviceScreenAction(u"a1"_s, u"Device logout"_s, u"dev"_s)});
    settle();
    click(get(u"tid_cancel_logging_out_from_account"_s));
    // Cancelling passes the command's own id "a1" and not the id of the device.
    EXPECT_EQ(cancelled, QStringList{u"a1"_s});
}

TEST_F(MobileDeviceDetailScreenTest, DeletingWaitsForTheStoreAndSaysWhenItFailed) {
    open(deviceScreenDevice({}));
    // Set before the confirmation, so the first attempt reaches the store and is answered with
    // false.
    deleteSucceeds = false;
    click(get(u"tid_device_delete"_s));
    confirm(u"tid_delete_device_dialog"_s);
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(deletions, QStringList{u"dev"_s});
    EXPECT_EQ(toasts.back().second, ToastType::ERROR);
    // A failed deletion must leave the screen open, as the device still exists.
    EXPECT_EQ(closes, 0);
    // The dialog stays for another try, which goes through.
    deleteSucceeds = true;
    MobileConfirmDialog* dialog = confirmation(u"tid_delete_device_dialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The countdown of this dialog has already run out, so the second try is accepted without
    // moving the clock.
    ASSERT_TRUE(dialog->submit());
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_EQ(toasts.back().second, ToastType::SUCCESS);
    // The toast names the deleted device, so the name must still be at hand after the deletion.
    EXPECT_EQ(toasts.back().first,
              StringExtensions::inject(locText(u"report_issue_dialog"_s, u"issue_deleted"_s), u"Tim's phone"_s));
}

struct BoxCase {
    const char* name;
    std::optional<QString> internal;
    std::optional<QString> external;
    // What the box tab should show: the link to the internal address, the row with the external
    // one, and the text for missing data.
    bool link, external_shown, noData;
};

class DeviceScreenBoxTest : public MobileDeviceDetailScreenTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(DeviceScreenBoxTest, TheBoxTabShowsItsAddressesAndLinksOnlyAnIpAddress) {
    const BoxCase& c = GetParam();
    auto data = std::make_shared<DeviceLocationData>();
    data->ipAddressInternal = c.internal;
    data->ipAddressExternal = c.external;
    open(deviceScreenDevice({.locationData = data, .platform = u"kestrova box"_s}));
    // Index 3 is the box tab, which comes after general, users and modes.
    screen->tabs()->tabBar()->setCurrentIndex(3);
    settle();
    ASSERT_NE(find<QWidget>(u"tid_device_box_tab"_s), nullptr);
    auto* link = find<QLabel>(u"tid_box_admin_link"_s);
    // Checked before the click below, so a link that is missing by mistake fails here and is not
    // just skipped.
    EXPECT_EQ(link != nullptr, c.link);
    EXPECT_EQ(find<QWidget>(u"tid_box_external_address"_s) != nullptr, c.external_shown);
    EXPECT_EQ(find<QWidget>(u"page_device_view::no_data_found"_s) != nullptr, c.noData);
    if (link) {
        // Emits the signal directly, with "#" as its target. The URL that is opened must come from
        // the stored internal address and not from this text.
        Q_EMIT link->linkActivated(u"#"_s);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QUrl(u"http://"_s + *c.internal));
    }
}

// The text for missing data follows the internal address: it appears in the second row although an
// external address is shown. A host name is not an IP address, so it gets no link and counts as
// missing data too.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DeviceScreenBoxTest,
    testing::Values(BoxCase{"Both", u"192.168.1.20"_s, u"81.2.3.4"_s, true, true, false},
                    BoxCase{"OnlyExternal", std::nullopt, u"81.2.3.4"_s, false, true, true},
                    BoxCase{"HostNameIsTextOnly", u"evil.example/x"_s, std::nullopt, false, false, true},
                    BoxCase{"None", std::nullopt, std::nullopt, false, false, true}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST_F(MobileDeviceDetailScreenTest, ScrollToBottomRunsOnceAndNotAgainAfterSwitchingTabs) {
    // Lower than the 900 pixels of SetUp, so the content overflows; the check of the maximum below
    // makes sure that it does.
    window().resize(620, 500);
    open(deviceScreenDevice({.lastSignedAccountId = u"acc"_s}), true);
    EXPECT_TRUE(screen->scrollStarted());
    QScrollArea* scroll = screen->generalScroll();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The 250 ms attempts run until the extent holds still, then it scrolls to the end.
    ASSERT_TRUE(waitUntil([&] {
        // Compared with the current maximum on each try, since the extent can still change while
        // the screen settles.
        return scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->maximum();
    }));
    // Leaving the general tab and coming back is what could start the scrolling a second time.
    screen->tabs()->tabBar()->setCurrentIndex(1);
    settle();
    screen->tabs()->tabBar()->setCurrentIndex(0);
    settle();
    // The scroll area is asked for again, because the pointer from before the switch may belong to
    // a view that is gone.
    ASSERT_NE(screen->generalScroll(), nullptr);
    // Zero is the top: the request to scroll down was used up the first time.
    EXPECT_EQ(screen->generalScroll()->verticalScrollBar()->value(), 0);
}

struct PlatformPictureCase {
    const char* name;
    QString platform;
    // The code of the character expected as the icon for this platform.
    char16_t glyph;
};
void PrintTo(const PlatformPictureCase& c, std::ostream* os) { *os << c.name; }
class DeviceScreenPlatformPictureTest : public MobileDeviceDetailScreenTest,
                                        public testing::WithParamInterface<PlatformPictureCase> {};

TEST_P(DeviceScreenPlatformPictureTest, TheOsDetailShowsThePlatformsPicture) {
    open(deviceScreenDevice({.platform = GetParam().platform}));
    auto* picture = find(u"tid_device_os_picture"_s);
    ASSERT_NE(picture, nullptr);
    // Read as a Qt property by name, so the test does not need the class of the picture. Both
    // sides are compared as int because a char16_t would not print as a readable number.
    EXPECT_EQ(picture->property("glyph").toInt(), int(GetParam().glyph));
}

INSTANTIATE_TEST_SUITE_P(Platforms, DeviceScreenPlatformPictureTest,
                         testing::Values(PlatformPictureCase{"Android", u"android"_s, 0xe859},
                                         PlatformPictureCase{"Ios", u"ios"_s, 0xe325},
                                         PlatformPictureCase{"Mac", u"darwin"_s, 0xe320},
                                         PlatformPictureCase{"Windows", u"win32"_s, 0xe321},
                                         PlatformPictureCase{"Box", u"kestrova box"_s, 0xe335}),
                         [](const testing::TestParamInfo<PlatformPictureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
