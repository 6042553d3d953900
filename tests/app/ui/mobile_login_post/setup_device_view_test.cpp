/*
 * Tests the page that sets this computer up as a family's device: its name, its quit PIN, the
 * choice of who uses it, and what Continue stores. The fixture's open() builds the page over the
 * real container with its ways out recorded, and selectAccount() brings up the server and a
 * signed-in manager, which a real save needs. pressContinue() fills the form and waits for the
 * page to finish; the tests then compare the stored document, the monitoring and routes lists, and
 * the errors shown. Two tests build the dependencies themselves, one to count saves and one to
 * apply a language change by hand.
 */
#include "app/ui/mobile_login_post/setup_device_view.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/root/screen_routes.h"
#include "app/services/device_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/ui/mobile_login_post/setup_device_usage_cards.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/kit_motion.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Serves both as the id inside the device and as the name of its document under devices/, so
// computer(), stored() and quitPinIs() all speak of the same record.
const QString kSetupDeviceId = u"mac-1"_s;

// The page as its route builds it over the real device service; the family's devices
// are fed by the test, and the page's ways out (the monitoring switch, the next route)
// are recorded instead of run.
class SetupDeviceViewTest : public testing_support::ScreenTest {
protected:
    // With motion reduced, a test can read the position of the cards right after the events have
    // run, instead of waiting for a slide to end.
    SetupDeviceViewTest() { KitMotion::setReduced(true); }
    // The server was built over the base class's back end and is released after the base has torn
    // down its part. Tests without an account never create one, and resetting an empty pointer
    // does nothing.
    void TearDown() override {
        ScreenTest::TearDown();
        server_.reset();
    }

    // This computer as the post-login check hands it over.
    Device computer(const QString& name = u"Mia's laptop"_s) {
        // Goes through the same map form as real device information, stamped with the test's
        // clock, so the default name is already in the device when the page opens.
        auto device =
            Device::fromDeviceInfo(ValueMap{{u"deviceId"_s, Value(kSetupDeviceId)},
                                            {u"name"_s, Value(name)},
                                            {u"platform"_s, Value(u"darwin"_s)},
                                            {u"platformVersion"_s, Value(u"Debian 12"_s)}},
                                   platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()));
        EXPECT_TRUE(device);
        return *device;
    }

    // Starts from the dependencies the route itself would use and replaces four of them. The rest,
    // saving included, stay real, so these tests run down to the back end's store.
    SetupDeviceView* open(Device device) {
        SetupDeviceView::Dependencies d = ScreenRoutes::setupDeviceView(container());
        // The list behind this source starts empty, so no name is taken unless a test adds
        // devices.
        d.devices = liveSourceOf(accountDevices);
        // The optional is recorded as it comes, so a call with no value can be told apart from one
        // with false.
        d.setupRestoringScript = [this](std::optional<bool> enabled) { monitoring.push_back(enabled); };
        d.replaceTo = [this](const QString& route) { routes.push_back(route); };
        d.navigateToDashboard = [this] { routes.push_back(u"dashboard"_s); };
        window().resize(1100, 760);
        view_ = show(new SetupDeviceView(std::move(d), std::move(device)));
        return view_;
    }
    SetupDeviceView* open() { return open(computer()); }

    // A manager of "fam" signed in on this computer, with the back end's functions and
    // rules, as after the parent's sign-in.
    void selectAccount() {
        // Creates the server once: a test that already started its own keeps it, and there are
        // never two over one back end.
        if (!server_) server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        // Written through the server's own access. The list names the uid just signed in, which
        // makes her a manager of the account.
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(u"accounts/fam"_s).set(
            {{u"accountManagers"_s, Value(ValueList{Value(*uid)})}})));
        // The account id is added last, when the sign-in and the manager entry are already in
        // place. An open page that learns of the account can then save at once.
        holder().accountId.add(u"fam"_s);
    }
    // Whether the back end takes `pin` as this computer's quit PIN.
    bool quitPinIs(const QString& pin) {
        // Asks the back end, since the device document does not hold the PIN. A call that fails is
        // reported as a test failure and answers false; error() is read only in that case, because
        // the message after EXPECT_TRUE is built on failure alone.
        const auto checked = testing_support::run(container().deviceService().checkUnlockPin(kSetupDeviceId, pin));
        EXPECT_TRUE(checked) << checked.error().message.toStdString();
        return checked && *checked;
    }
    GlobalDataHolder& holder() { return container().globalDataHolder(); }

    // Looked up by id at each call instead of being kept, so that after the form is rebuilt the
    // new field is found and not the old one.
    QLineEdit& nameEdit() { return static_cast<QLineEdit&>(get(u"mobile_setup_device::device_name"_s)); }
    QLineEdit& pinEdit() { return static_cast<QLineEdit&>(get(u"page_device_view::device_quit_pin"_s)); }
    // The error a field shows (also what screen readers are told).
    static QString shownError(QLineEdit& edit) { return edit.accessibleDescription(); }
    // Clearing first matters because the fields can hold text already, such as the device's own
    // name; type() on its own is used where a test wants to add to what is there.
    void retype(QLineEdit& edit, const QString& text) {
        edit.clear();
        type(edit, text);
    }
    // Fills the form and presses Continue; true once the page has finished with it.
    bool pressContinue(const QString& name = u"Mia's laptop"_s, const QString& pin = u"4321"_s) {
        retype(nameEdit(), name);
        retype(pinEdit(), pin);
        click(get(u"global::continue"_s));
        return waitUntil([this] { return !view_->continuing(); });
    }

    // Empty both when the read fails and when there is no document. The read goes through the
    // client's store, not the server's, so it is made as the user signed in on this computer.
    std::optional<ValueMap> stored() {
        auto snapshot = testing_support::run(backend().firestore()->doc(u"devices/"_s + kSetupDeviceId).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return snapshot->data();
    }
    QLabel* saveErrorLabel() { return find<QLabel>(u"tid_setup_device_error"_s); }
    SetupDeviceUsageCards& cards() {
        return static_cast<SetupDeviceUsageCards&>(get(u"tid_setup_device_usage_cards"_s));
    }
    QWidget& card(const char* type) { return get(u"tid_usage_card_"_s + QString::fromLatin1(type)); }

    ValueStreamController<std::vector<Device>> accountDevices{std::vector<Device>{}};
    std::vector<std::optional<bool>> monitoring;
    std::vector<QString> routes;
    std::unique_ptr<server::Server> server_;
    // Set by open() and by the tests that build the page themselves; pressContinue() reads it, so
    // one of these has to come first.
    SetupDeviceView* view_ = nullptr;
};

// ---- The name ----

struct SetupDeviceNameCase {
    const char16_t* typed;
    const char16_t* errorPage;  // none: accepted
    const char16_t* errorKey;
};

class SetupDeviceNames : public SetupDeviceViewTest, public ::testing::WithParamInterface<SetupDeviceNameCase> {};

TEST_P(SetupDeviceNames, TooSimpleOrEmptyNamesAreRefusedAndNothingIsWritten) {
    selectAccount();
    open();
    const SetupDeviceNameCase& c = GetParam();
    // The typed text passes through the real field, spaces included, so trimming is left to the
    // page.
    ASSERT_TRUE(pressContinue(QString::fromUtf16(c.typed)));
    if (!c.errorKey) {
        EXPECT_EQ(shownError(nameEdit()), QString());
        ASSERT_TRUE(stored());
        // An accepted name is stored without its outer spaces: " Study Mac " becomes "Study Mac".
        EXPECT_EQ(stored()->value(u"name"_s), Value(QString::fromUtf16(c.typed).trimmed()));
        return;
    }
    EXPECT_EQ(shownError(nameEdit()), locText(QString::fromUtf16(c.errorPage), QString::fromUtf16(c.errorKey)));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(routes.empty());
    // A refused name must stop Continue before any later step, so no device id is set in the
    // holder either.
    EXPECT_FALSE(holder().deviceId.currentValue());
}

// Case and outer spaces do not help a simple name: "  IPHONE " is refused like "iphone". "iPhone
// 12" passes, so the whole name has to match and not just its start. Three spaces trim to nothing
// and give the empty-name error, which comes from another page's texts.
INSTANTIATE_TEST_SUITE_P(Cases, SetupDeviceNames,
                         ::testing::Values(SetupDeviceNameCase{u"iPad", u"page_post_login", u"error_simple_name"},
                                           SetupDeviceNameCase{u"  IPHONE ", u"page_post_login", u"error_simple_name"},
                                           SetupDeviceNameCase{u"iphone", u"page_post_login", u"error_simple_name"},
                                           SetupDeviceNameCase{u"   ", u"mobile_setup_device", u"error_empty_name"},
                                           SetupDeviceNameCase{u"iPhone 12", nullptr, nullptr},
                                           SetupDeviceNameCase{u" Study Mac ", nullptr, nullptr}));

class SetupDeviceTakenNames : public SetupDeviceViewTest, public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(SetupDeviceTakenNames, AFamilyDevicesNameIsTakenWhateverItsCaseAndTheErrorShowsTheNameTrimmed) {
    Device office = computer(u"Office Mac"_s);
    // Needs an id of its own: computer() gives the device this computer's id, and the name must
    // belong to another device of the family.
    office.id = u"mac-office"_s;
    accountDevices.add(std::vector<Device>{office});
    selectAccount();
    open();
    const QString typed = QString::fromUtf16(GetParam());
    ASSERT_TRUE(pressContinue(typed));
    // The error repeats the name as typed, only trimmed: "  OFFICE MAC " is shown as "OFFICE MAC",
    // not as the other device's "Office Mac".
    EXPECT_EQ(shownError(nameEdit()),
              StringExtensions::inject(locText(u"page_post_login"_s, u"error_taken_name"_s), typed.trimmed()));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(routes.empty());

    // Typing again clears it; another name goes on.
    type(nameEdit(), u" 2"_s);
    EXPECT_EQ(shownError(nameEdit()), QString());
    ASSERT_TRUE(pressContinue(u"Office Mac 2"_s));
    EXPECT_TRUE(stored());
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDeviceTakenNames, ::testing::Values(u"office mac", u"  OFFICE MAC "));

// ---- The quit PIN ----

struct SetupDevicePinCase {
    const char16_t* typed;
    const char16_t* kept;
    bool accepted;
};

class SetupDevicePins : public SetupDeviceViewTest, public ::testing::WithParamInterface<SetupDevicePinCase> {};

TEST_P(SetupDevicePins, OnlyFourToSixDigitsAreTakenAndStoredAsTyped) {
    selectAccount();
    open();
    const SetupDevicePinCase& c = GetParam();
    ASSERT_TRUE(pressContinue(u"Mia's laptop"_s, QString::fromUtf16(c.typed)));
    // The field filters while typing, so this holds for refused PINs too.
    EXPECT_EQ(pinEdit().text(), QString::fromUtf16(c.kept));
    if (!c.accepted) {
        EXPECT_EQ(shownError(pinEdit()), ErrorMessages::PIN());
        EXPECT_FALSE(stored());
        return;
    }
    EXPECT_EQ(shownError(pinEdit()), QString());
    ASSERT_TRUE(stored());
    // The document never holds the PIN: the back end checks it.
    EXPECT_FALSE(stored()->contains(u"unlockPin"));
    // The back end must know the kept text, not the typed one: after "1234567" the PIN is
    // "123456".
    EXPECT_TRUE(quitPinIs(QString::fromUtf16(c.kept)));
    // None of the cases uses 9999, so a check that said yes to everything would fail here.
    EXPECT_FALSE(quitPinIs(u"9999"_s));
}

// Letters are dropped, so "1a2b3c4" leaves "1234", and a seventh digit is not taken. Three digits
// or none are too few. "0042" guards the leading zeros, which would be lost if the PIN were
// handled as a number.
INSTANTIATE_TEST_SUITE_P(Cases, SetupDevicePins,
                         ::testing::Values(SetupDevicePinCase{u"123", u"123", false},
                                           SetupDevicePinCase{u"", u"", false},
                                           SetupDevicePinCase{u"1a2b3c4", u"1234", true},
                                           SetupDevicePinCase{u"1234567", u"123456", true},
                                           SetupDevicePinCase{u"0042", u"0042", true}));

// ---- What Continue writes ----

TEST_F(SetupDeviceViewTest, ContinueWithTheCardsUntouchedWritesAParentsComputerAndStopsTheMonitoring) {
    selectAccount();
    open();
    ASSERT_TRUE(pressContinue());
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(u"deviceUsageType"_s), Value(u"ONLY_PARENT"_s));
    // A computer used by parents alone has neither tracking nor the desktop settings that a
    // child's computer gets.
    EXPECT_TRUE(record->value(u"enableTimeTracking"_s).isNull());
    EXPECT_TRUE(record->value(u"desktopData"_s).isNull());
    EXPECT_EQ(record->value(u"childDevice"_s), Value(false));
    EXPECT_EQ(record->value(u"platform"_s), Value(u"darwin"_s));
    EXPECT_EQ(record->value(u"accountIds"_s), Value(ValueList{Value(u"fam"_s)}));
    EXPECT_FALSE(record->contains(u"unlockPin"));
    EXPECT_TRUE(quitPinIs(u"4321"_s));
    EXPECT_EQ(holder().deviceId.currentValue(), kSetupDeviceId);
    // The whole list is compared, so the switch must have been called exactly once, and with false
    // rather than without a value.
    EXPECT_EQ(monitoring, std::vector<std::optional<bool>>{false});
    // No user, avatar or mode has been chosen here, so the next step is choosing the user.
    EXPECT_EQ(routes, std::vector<QString>{u"/desktop_select_user"_s});
}

TEST_F(SetupDeviceViewTest, MixedThenChildOnlyLeavesAChildsUnsharedComputerThatIsTracked) {
    selectAccount();
    open();
    // The detour over MIXED is the point of the test: that type stores shared as true, and the
    // later choice of ONLY_CHILD must not keep it.
    click(get(u"tid_usage_dot_MIXED"_s));
    EXPECT_EQ(view_->usageType(), DeviceUsageType::MIXED);
    click(get(u"tid_usage_dot_ONLY_CHILD"_s));
    ASSERT_TRUE(pressContinue());
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(u"deviceUsageType"_s), Value(u"ONLY_CHILD"_s));
    EXPECT_EQ(record->value(u"enableTimeTracking"_s), Value(true));
    EXPECT_EQ(record->value(u"desktopData"_s)[u"shared"_s], Value(false));
    EXPECT_EQ(record->value(u"desktopData"_s)[u"logoutTimeoutSeconds"_s], Value(300));
    EXPECT_EQ(monitoring, std::vector<std::optional<bool>>{true});
}

TEST_F(SetupDeviceViewTest, WithUserAvatarAndModeChosenContinueOpensTheMainScreen) {
    // The chosen avatar and mode are the family's, so the selection stands.
    AvatarFields avatar;
    avatar.id = u"a1"_s;
    avatar.name = u"Mia"_s;
    avatar.userId = u"u1"_s;
    // Avatar and mode are written before selectAccount(), while no server is up and nobody is
    // signed in. Their ids and the avatar's userId match what the holder gets below.
    ASSERT_TRUE(testing_support::run(
        backend().firestore()->doc(u"accounts/fam/avatars/a1"_s).set(*Avatar(avatar).forRequest())));
    ASSERT_TRUE(
        testing_support::run(backend()
                                 .firestore()
                                 ->doc(u"accounts/fam/profiles/m1"_s)
                                 .set(*Profile(ProfileFields{.id = u"m1"_s, .name = u"School"_s}).forRequest())));
    selectAccount();
    // All three ids are set before the page opens. With them in place Continue goes to the
    // dashboard; without them it goes to the user selection, as the tests above show.
    holder().userId.add(u"u1"_s);
    holder().avatarId.add(u"a1"_s);
    holder().profileId.add(u"m1"_s);
    open();
    ASSERT_TRUE(pressContinue());
    EXPECT_EQ(routes, std::vector<QString>{u"dashboard"_s});
}

// ---- A record that is not stored ----

class SetupDeviceUnstored : public SetupDeviceViewTest, public ::testing::WithParamInterface<bool> {};

// Without an account, or with the store refusing the write (nobody is signed in to the
// family), the page says so under Continue and stays; this computer is not taken for a
// device of the family. Once the account is there, Continue goes on.
TEST_P(SetupDeviceUnstored, TheErrorShowsUnderContinueAndThePageStays) {
    const bool refusedByTheStore = GetParam();
    // Here the account id is set but nobody signs in, so the page gets as far as writing and the
    // store refuses. In the other case there is no account id at all and no server either.
    if (refusedByTheStore) {
        server_ = std::make_unique<server::Server>(backend());
        holder().accountId.add(u"fam"_s);
    }
    open();
    ASSERT_TRUE(pressContinue());
    EXPECT_FALSE(stored());
    ASSERT_TRUE(saveErrorLabel());
    EXPECT_TRUE(saveErrorLabel()->isVisible());
    EXPECT_EQ(saveErrorLabel()->text(), locText(u"mobile_setup_device"_s, u"error_save_device"_s));
    EXPECT_FALSE(holder().deviceId.currentValue());
    // Neither the monitoring nor the route may change after a failed save; otherwise the computer
    // would act as set up without having a record.
    EXPECT_TRUE(monitoring.empty());
    EXPECT_TRUE(routes.empty());
    EXPECT_FALSE(static_cast<ProgressButton&>(get(u"global::continue"_s)).isBusy());
    // What was typed is still there.
    EXPECT_EQ(nameEdit().text(), u"Mia's laptop"_s);
    // The failure is logged, never with the quit PIN.
    EXPECT_FALSE(LogService::instance().buffer().empty());
    for (const LogLocalEntity& entry : LogService::instance().buffer()) {
        EXPECT_FALSE(entry.message.contains(u"4321"_s)) << entry.message.toStdString();
        // Extra information is turned into JSON before the search, so a PIN nested deeper inside
        // it would be found as well.
        if (entry.extraInfo) {
            EXPECT_FALSE(platform::toJson(Value(*entry.extraInfo)).contains("4321"));
        }
    }
    if (refusedByTheStore) return;

    // The same page goes on: the account arrives after the page was built, so Continue has to look
    // it up anew rather than rely on what it found at opening.
    selectAccount();
    ASSERT_TRUE(pressContinue());
    // The label is hidden, not removed, which is why it can still be asked here.
    EXPECT_FALSE(saveErrorLabel()->isVisible());
    EXPECT_TRUE(stored());
    EXPECT_EQ(routes, std::vector<QString>{u"/desktop_select_user"_s});
}

// Gives the two runs readable names instead of the bare numbers of the parameter values.
INSTANTIATE_TEST_SUITE_P(Cases, SetupDeviceUnstored, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RefusedByTheStore" : "NoAccount"; });

// ---- Choosing the usage type ----

struct SetupDeviceUsageCase {
    const char* name;
    std::vector<const char*> steps;  // "left", "right", a chevron "prev"/"next", or "dot:<TYPE>"
    DeviceUsageType chosen;
};

class SetupDeviceUsage : public SetupDeviceViewTest, public ::testing::WithParamInterface<SetupDeviceUsageCase> {};

TEST_P(SetupDeviceUsage, ArrowKeysChevronsAndDotsChooseAndTheEndsStayPut) {
    open();
    // The first arrow key needs a card with the focus. ONLY_PARENT is the one chosen when the page
    // opens, so each case starts from there.
    card("ONLY_PARENT").setFocus();
    for (const char* step : GetParam().steps) {
        const QString s = QString::fromLatin1(step);
        if (s == u"left" || s == u"right") {
            // The keys go to the chosen card, which keeps the focus.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            QTest::keyClick(focused, s == u"left" ? Qt::Key_Left : Qt::Key_Right);
        } else if (s == u"prev" || s == u"next") {
            click(get(s == u"prev" ? u"tid_usage_previous"_s : u"tid_usage_next"_s));
        } else {
            // mid(4) cuts off "dot:", so "dot:MIXED" clicks tid_usage_dot_MIXED.
            click(get(u"tid_usage_dot_"_s + s.mid(4)));
        }
        // Lets the choice and the focus settle, so the next key goes to the newly chosen card.
        testing_support::drainEvents();
    }
    const DeviceUsageType chosen = GetParam().chosen;
    EXPECT_EQ(view_->usageType(), chosen);
    EXPECT_EQ(view_->localDevice().deviceUsageType, chosen);
    // Ties the numeric order of the enum to the order of the cards on screen. Changing the order
    // of the one without the other breaks this check.
    EXPECT_EQ(cards().pagePosition(), qreal(int(chosen)));
    // Screen readers hear the chosen card: it is the checked one, and the one a tab reaches.
    for (DeviceUsageType type : {DeviceUsageType::ONLY_PARENT, DeviceUsageType::ONLY_CHILD, DeviceUsageType::MIXED}) {
        // Both sides are true or false, so the chosen card must be checked and the other two must
        // not; the focus line below works the same way.
        EXPECT_EQ(cards().card(type)->isChecked(), type == chosen);
        EXPECT_EQ(cards().card(type)->focusPolicy() == Qt::StrongFocus, type == chosen);
        EXPECT_EQ(cards().card(type)->accessibleName(), title(type));
    }
    // Each arrow is greyed only at its own end, so with ONLY_CHILD in the middle both are active.
    EXPECT_EQ(cards().previousGreyed(), chosen == DeviceUsageType::ONLY_PARENT);
    EXPECT_EQ(cards().nextGreyed(), chosen == DeviceUsageType::MIXED);
}

// The cards stand in the order ONLY_PARENT, ONLY_CHILD, MIXED. "right", "right", "left" goes to
// ONLY_CHILD, to MIXED and back to ONLY_CHILD; a third "right" stays on MIXED, as there is no
// wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupDeviceUsage,
    ::testing::Values(SetupDeviceUsageCase{"RightTwice", {"right", "right"}, DeviceUsageType::MIXED},
                      SetupDeviceUsageCase{"RightPastTheEnd", {"right", "right", "right"}, DeviceUsageType::MIXED},
                      SetupDeviceUsageCase{"LeftAtTheStart", {"left"}, DeviceUsageType::ONLY_PARENT},
                      SetupDeviceUsageCase{"RightThenLeft", {"right", "right", "left"}, DeviceUsageType::ONLY_CHILD},
                      SetupDeviceUsageCase{"NextNextPrevious", {"next", "next", "prev"}, DeviceUsageType::ONLY_CHILD},
                      SetupDeviceUsageCase{"PreviousAtTheStart", {"prev"}, DeviceUsageType::ONLY_PARENT},
                      SetupDeviceUsageCase{"NextPastTheEnd", {"next", "next", "next"}, DeviceUsageType::MIXED},
                      SetupDeviceUsageCase{"DotMixed", {"dot:MIXED"}, DeviceUsageType::MIXED},
                      SetupDeviceUsageCase{"DotBack", {"dot:MIXED", "dot:ONLY_PARENT"}, DeviceUsageType::ONLY_PARENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDeviceViewTest, ADragAcrossTheCardsTurnsToTheNextOne) {
    open();
    QWidget& first = card("ONLY_PARENT");
    const QPoint start = first.rect().center();
    QTest::mousePress(&first, Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand to say that the left button is held during the move: a move event names no
    // button of its own, and the held ones are given separately. The drag covers half a card to
    // the left, so a card 400 wide is pulled by 200.
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(first.width() / 2, 0)),
                     first.mapToGlobal(QPointF(start - QPoint(first.width() / 2, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&first, &move);
    QTest::mouseRelease(&first, Qt::LeftButton, Qt::NoModifier, start - QPoint(first.width() / 2, 0));
    testing_support::drainEvents();
    EXPECT_EQ(view_->usageType(), DeviceUsageType::ONLY_CHILD);
}

// The whole page from the keyboard: Tab through the fields to the cards, an arrow to
// choose, Enter to go on.
TEST_F(SetupDeviceViewTest, TheKeyboardAloneSetsTheComputerUp) {
    selectAccount();
    open();
    nameEdit().setFocus();
    // The device's name is already in the field. Selecting it makes the typed name replace it
    // instead of being added to it.
    nameEdit().selectAll();
    QTest::keyClicks(QApplication::focusWidget(), u"Mia's laptop"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Keys go to whichever widget has the focus, so these checks fix the tab order and not just
    // the final result.
    ASSERT_EQ(QApplication::focusWidget(), &pinEdit());
    QTest::keyClicks(QApplication::focusWidget(), u"2468"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // One Tab leads from the PIN to the chosen card, since the cards that are not chosen are no
    // tab stops.
    ASSERT_EQ(QApplication::focusWidget(), &card("ONLY_PARENT"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), &card("ONLY_CHILD"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // continuing() is also false before Enter has taken effect, so the wait asks for a recorded
    // route as well.
    ASSERT_TRUE(waitUntil([this] { return !view_->continuing() && !routes.empty(); }));
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(u"deviceUsageType"_s), Value(u"ONLY_CHILD"_s));
    EXPECT_TRUE(quitPinIs(u"2468"_s));
    EXPECT_EQ(routes, std::vector<QString>{u"/desktop_select_user"_s});
}

TEST_F(SetupDeviceViewTest, EnterInTheFieldsPressesContinueOnce) {
    selectAccount();
    int writes = 0;
    SetupDeviceView::Dependencies d = ScreenRoutes::setupDeviceView(container());
    d.devices = liveSourceOf(accountDevices);
    // Stands in for the real save: it counts the calls and reports success, so a second press
    // would show up as a second write even if both would leave the same document.
    d.setupNewDevice = [&writes](Device) -> QCoro::Task<bool> {
        ++writes;
        co_return true;
    };
    d.setupRestoringScript = [](std::optional<bool>) {};
    d.replaceTo = [this](const QString& route) { routes.push_back(route); };
    view_ = show(new SetupDeviceView(std::move(d), computer()));
    // Only the PIN is typed; the name the device brings along is enough for the form to be
    // accepted.
    retype(pinEdit(), u"1234"_s);
    QTest::keyClick(&pinEdit(), Qt::Key_Return);
    // Runs what is still queued before counting, so that a second save started by the same key
    // would be seen.
    testing_support::drainEvents();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(routes, std::vector<QString>{u"/desktop_select_user"_s});
}

// A new language builds the form again in it; what was typed and chosen stays.
TEST_F(SetupDeviceViewTest, ALanguageChangeKeepsWhatWasTypedAndChosen) {
    selectAccount();
    std::function<void()> languageApplied;
    SetupDeviceView::Dependencies d = ScreenRoutes::setupDeviceView(container());
    d.devices = liveSourceOf(accountDevices);
    d.setupRestoringScript = [](std::optional<bool>) {};
    d.replaceTo = [this](const QString& route) { routes.push_back(route); };
    // Keeps the page's own callback and gives back an empty widget in place of the real selector.
    // Calling the callback later acts as if a new language had been applied.
    d.makeLangSelector = [&languageApplied](std::function<void()> onLanguageApplied, QWidget* parent) {
        languageApplied = std::move(onLanguageApplied);
        return new QWidget(parent);
    };
    view_ = show(new SetupDeviceView(std::move(d), computer()));
    retype(nameEdit(), u"Study Mac"_s);
    // Two digits would be refused by Continue, so this shows that an unfinished PIN is carried
    // over as well.
    retype(pinEdit(), u"97"_s);
    click(get(u"tid_usage_dot_MIXED"_s));
    // The page must have asked for its selector by now; calling an empty std::function would
    // throw.
    ASSERT_TRUE(languageApplied);
    languageApplied();
    testing_support::drainEvents();
    // The fields are looked up again here, so the text is read from the rebuilt form.
    EXPECT_EQ(nameEdit().text(), u"Study Mac"_s);
    EXPECT_EQ(pinEdit().text(), u"97"_s);
    EXPECT_TRUE(cards().card(DeviceUsageType::MIXED)->isChecked());

    // Added to the kept digits without clearing: "97" and "531" make "97531", five digits and so
    // long enough. This also shows that the rebuilt field still takes keys and passes its text on
    // to Continue.
    type(pinEdit(), u"531"_s);
    click(get(u"global::continue"_s));
    ASSERT_TRUE(waitUntil([this] { return !routes.empty(); }));
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(u"name"_s), Value(u"Study Mac"_s));
    EXPECT_TRUE(quitPinIs(u"97531"_s));
    // Usage type and shared flag come from the choice made before the rebuild, which proves that
    // it was kept for saving and not just shown on the card.
    EXPECT_EQ(record->value(u"deviceUsageType"_s), Value(u"MIXED"_s));
    EXPECT_EQ(record->value(u"desktopData"_s)[u"shared"_s], Value(true));
}

}  // namespace
