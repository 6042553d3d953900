/*
 * Runs the desktop root in a window with faked host channels and follows it from start to quit.
 * SetUp writes a family, chooses the child and signs a person in; showRoot then lets the root find
 * its own way to a route, and tracking starts if the child has time left. Tests act as the host,
 * by sending channel messages, or as a person, by typing and pressing, and watch the route, the
 * session, the lock request and the quit request. Time is moved by hand. Two smaller tables cover
 * the road before a child is chosen and the lockout text.
 */
#include "app/bridge/desktop_native_bridge.h"
#include "app/constants/generated_environment.h"
#include "app/desktop/desktop_service.h"
#include "app/dialogs/quit_shortcut_dialog.h"
#include "app/dialogs/unlock_pin_dialog.h"
#include "app/main/desktop_app_store.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/desktop_root.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/quit_shortcut_service.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/services/unlock_pin_code_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/kit_motion.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channels.h"
#include "tests/app/services/tracking/tracking_world.h"
#include "tests/app/support/scoped_texts.h"

#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannels;
using testing_support::drainEvents;
using testing_support::processEventsUntil;

namespace {

// The desktop root in the host's window over a family whose child "kid" is chosen on
// the computer "mac" (quit PIN 2468), with that family's person signed in.
class DesktopRootWorldTest : public TrackingWorldTest {
protected:
    // Keeps the id, name and accounts of the tracking computer and adds the PIN that
    // UnlockPinDialog asks for before quitting.
    Device deviceRecord() const override {
        const Device mac = tracking_records::macDevice();
        DeviceFields fields;
        fields.id = mac.id;
        fields.name = mac.name;
        fields.accountIds = mac.accountIds;
        fields.unlockPin = u"2468"_s;
        return Device(fields);
    }

    void SetUp() override {
        // Calls AppTest's set-up directly instead of TrackingWorldTest's, so the family, the
        // selection and the recorder are all put in place here, after the host channels and the
        // environment.
        testing_support::AppTest::SetUp();
        host = std::make_unique<FakeHostChannels>(container());
        SecurePlatform::setEdition(u"desktop"_s);
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}, {u"quitCodeSecret"_s, u"support-secret"_s}});
        KitMotion::setReduced(true);
        writeFamily();
        // A failed ASSERT inside writeFamily leaves only that function, so the failure is looked
        // up here before going on.
        if (HasFatalFailure()) return;
        selectFamily();
        if (HasFatalFailure()) return;
        tracking().setEnforcement(&recorder_);
        tracking().setNotifications(&recorder_);
        tracking().setSignals(&recorder_);
        const auto created =
            testing_support::run(backend().authStore().createUser(u"kid@family.test"_s, u"Family-pass-1"_s));
        ASSERT_TRUE(created);
        // The claims the back end gives a member of the family: the automatic login lets them in.
        ASSERT_TRUE(backend().authStore().setCustomClaims(
            created->uid, platform::ValueMap{{u"account_id"_s, u"acc"_s}, {u"email"_s, u"kid@family.test"_s}}));
        auto signingIn = backend().auth().signInWithEmailAndPassword(u"kid@family.test"_s, u"Family-pass-1"_s);
        const auto user = testing_support::run(std::move(signingIn));
        ASSERT_TRUE(user);
        // Already handed to the sign-in service in an earlier run.
        holder().authUid.add(user->uid);
    }

    // Called by each test after SetUp, so that the records are complete when the root starts. The
    // layout makes the container the root's parent; the pointer kept here does not own it.
    DesktopRoot* showRoot() {
        root = new DesktopRoot(container());
        container().layout()->addWidget(root);
        container().resize(1000, 700);
        container().show();
        return root;
    }
    QString route() { return container().navigationService().getCurrentRoute().value_or(QString()); }
    DesktopNativeBridge& bridge() { return container().desktopService().desktopNativeBridge(); }
    // Started, running and charged: the road ended on the main page.
    void expectTheChildTracked() {
        ASSERT_TRUE(processEventsUntil([&] { return route() == u"/main"; })) << route().toStdString();
        // Reaching /main is not enough, as the session may start only afterwards.
        ASSERT_TRUE(processEventsUntil([&] { return tracking().currentSession().has_value(); }));
        settle();
    }
    // Dialogs live in the container's popup overlay, not below the root, so the search starts
    // there.
    template <typename Dialog>
    QList<Dialog*> dialogs() {
        return container().popupOverlay()->findChildren<Dialog*>();
    }
    // The field is emptied first, since a second try reuses the same dialog. A missing field fails
    // the test but returns only from this helper.
    void type(QWidget* dialog, const QString& field, const QString& text) {
        auto* edit = dialog->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void press(QWidget* dialog, const QString& button) {
        auto* found = dialog->findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr);
        found->click();
        drainEvents();
    }
    // Needs showRoot first. The quit is scheduled but the host hears nothing until the delay is
    // over, so the test moves the time on by kQuitDelayMs and calls quitWhenDue itself instead of
    // waiting for a timer.
    void expectQuitAfterTheWait() {
        DesktopAppStore* store = root->store();
        ASSERT_TRUE(processEventsUntil([&] { return store->isQuitScheduled(); }));
        EXPECT_FALSE(host->quitAsked());
        advance(std::chrono::milliseconds(DesktopAppStore::kQuitDelayMs));
        store->quitWhenDue();
        EXPECT_TRUE(processEventsUntil([&] { return host->quitAsked(); }));
    }

    // A picture of the window in the build's screenshot folder, to look at.
    void picture(const QString& name) {
        const QString folder = QString::fromUtf8(KESTROVA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(container().grab().save(QDir(folder).filePath(name + u".png"_s)));
    }

    std::unique_ptr<FakeHostChannels> host;
    DesktopRoot* root = nullptr;
};

TEST_F(DesktopRootWorldTest, AChosenChildIsTrackedFromTheMainPageAndStillRunsAfterATick) {
    showRoot();
    expectTheChildTracked();
    const QString id = tracking().currentSession()->id;
    EXPECT_TRUE(tracking().isTicking());
    // The start asked the host to unlock the screens.
    EXPECT_EQ(bridge().pendingLockRequest(), std::optional<bool>(false));
    // One tick twenty seconds later charges the stored session with exactly those 20 seconds, and
    // the id shows that it is still the same session.
    tickAfter(20);
    ASSERT_TRUE(tracking().currentSession());
    EXPECT_EQ(tracking().currentSession()->id, id);
    EXPECT_DOUBLE_EQ(storedSession(id)->secondsOnline, 20);
}

class DesktopRootNoTimeLeftTest : public DesktopRootWorldTest {
protected:
    // The kid's record with allowances of everyDay(0, 0), which leaves no time to use. Fields not
    // copied here stay as AvatarFields makes them.
    Avatar avatarRecord() const override {
        const Avatar kid = tracking_records::kidAvatar();
        AvatarFields fields;
        fields.id = kid.id;
        fields.name = kid.name;
        fields.userId = kid.userId;
        fields.userType = kid.userType;
        fields.allowances = tracking_records::everyDay(0, 0);
        return Avatar(fields);
    }
};

TEST_F(DesktopRootNoTimeLeftTest, AChildWithoutTimeLeftIsLockedAgainAtStart) {
    showRoot();
    ASSERT_TRUE(processEventsUntil([&] { return route() == u"/main"; })) << route().toStdString();
    // The road still ends on the main page; it is the lock request that turns true, and no session
    // is left.
    ASSERT_TRUE(processEventsUntil([&] { return bridge().pendingLockRequest() == std::optional<bool>(true); }));
    EXPECT_FALSE(tracking().currentSession());
}

// The child's avatar asks for the PIN once the computer was locked for over a minute.
class DesktopRootIdleLockTest : public DesktopRootWorldTest {
protected:
    Avatar avatarRecord() const override {
        Avatar avatar = tracking_records::kidAvatar();
        avatar.autoLockOnDevice = true;
        avatar.autoLockTimeoutSeconds = 60;
        return avatar;
    }
};

TEST_F(DesktopRootIdleLockTest, TheChildsOwnPinOnThePadStartsTrackingAgainAfterTheIdleLock) {
    showRoot();
    expectTheChildTracked();
    host->send(u"screenIsLocked"_s);
    ASSERT_TRUE(processEventsUntil([&] { return !tracking().currentSession().has_value(); }));
    // The lock time is written by hand from the test's own clock. Moving 61 seconds on passes the
    // avatar's timeout of 60, so the unlock has to ask for the PIN.
    AppSharedPreferences::instance().setLastLockTimeStamp(now().toMSecsSinceEpoch());
    advanceSeconds(61);
    host->send(u"screenIsUnlocked"_s);
    // The one PIN pad over the window, not a session started behind the child's back.
    MobilePinVerifyView* pad = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto pads = dialogs<MobilePinVerifyView>();
        pad = pads.isEmpty() ? nullptr : pads.first();
        return pad != nullptr;
    }));
    EXPECT_FALSE(tracking().currentSession());
    // Each character becomes its digit by subtracting the code of '0', so '3' gives 51 - 48 = 3.
    // This is the child's PIN, not the 2468 that guards quitting.
    for (QChar digit : u"1234"_s) pad->onButtonTap(digit.unicode() - u'0');
    pad->onOk();
    EXPECT_TRUE(processEventsUntil([&] { return tracking().currentSession().has_value(); }));
    EXPECT_EQ(holder().avatarId.currentValue(), std::optional<QString>(u"kid"_s));
}

TEST_F(DesktopRootWorldTest, QuitAsksThePinOnceAndOnlyTheRightPinEndsTheApp) {
    showRoot();
    expectTheChildTracked();
    // Closing the window and the menu's quit lead to the same question, and asking while it is
    // open does not stack a second dialog.
    host->send(u"closeWindowClick"_s);
    host->send(u"quitMenuClick"_s);
    host->send(u"closeWindowClick"_s);
    ASSERT_EQ(dialogs<UnlockPinDialog>().size(), 1);
    UnlockPinDialog* dialog = dialogs<UnlockPinDialog>().front();

    type(dialog, u"page_login::set_pin_title"_s, u"1111"_s);
    press(dialog, u"tid_unlock_pin_quit"_s);
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), LocKey(u"app_constants"_s, u"wrong_pin_code"_s).text());
    picture(u"desktop_root_quit_pin"_s);
    // Cancelled: the child's session runs on and the next request asks again.
    press(dialog, u"tid_unlock_pin_cancel"_s);
    ASSERT_TRUE(processEventsUntil([&] { return !root->store()->showQuitPinDialog(); }));
    drainEvents();
    EXPECT_TRUE(tracking().currentSession());
    EXPECT_FALSE(host->quitAsked());

    host->send(u"quitMenuClick"_s);
    ASSERT_TRUE(processEventsUntil([&] { return dialogs<UnlockPinDialog>().size() == 1; }));
    dialog = dialogs<UnlockPinDialog>().front();
    type(dialog, u"page_login::set_pin_title"_s, u"2468"_s);
    press(dialog, u"tid_unlock_pin_quit"_s);
    // The right PIN stops the session with this reason before the delayed quit reaches the host.
    EXPECT_EQ(stopReason(), u"The application has been closed"_s);
    expectQuitAfterTheWait();
}

TEST_F(DesktopRootWorldTest, WrongQuitCodesCountAsWrongPinsAndLockTheCodeOut) {
    showRoot();
    expectTheChildTracked();
    QTest::keyClick(root, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(root, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    drainEvents();
    ASSERT_EQ(dialogs<QuitShortcutDialog>().size(), 1);
    QuitShortcutDialog* dialog = dialogs<QuitShortcutDialog>().front();
    const std::optional<QString> code = container().quitShortcutService().getCurrentSecretCode();
    ASSERT_TRUE(code);
    // The code of the moment is not known beforehand, so a second candidate is used if it happens
    // to be 111111.
    const QString wrong = *code == u"111111" ? u"222222"_s : u"111111"_s;

    for (int i = 0; i < UnlockPinCodeService::kMaxWrongTries; ++i) {
        type(dialog, u"tid_quit_shortcut_code"_s, wrong);
        press(dialog, u"tid_btn_quit"_s);
        // An emptied field shows that the wrong try has been dealt with; typing sooner could mix
        // with that clearing.
        ASSERT_TRUE(processEventsUntil(
            [&] { return dialog->findChild<QLineEdit*>(u"tid_quit_shortcut_code"_s)->text().isEmpty(); }));
    }
    // The tries are counted by the same service that guards the PIN, so wrong codes alone are
    // enough to lock it.
    EXPECT_TRUE(container().unlockPinCodeService().isLockedOut());
    // Locked out: even today's code quits nothing, and the dialog says for how long.
    type(dialog, u"tid_quit_shortcut_code"_s, *code);
    press(dialog, u"tid_btn_quit"_s);
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->errorText().isEmpty(); }));
    EXPECT_FALSE(root->store()->isQuitScheduled());
    EXPECT_TRUE(tracking().currentSession());
    picture(u"desktop_root_quit_code_locked"_s);

    // The dialog stays open through the lockout, and once kLockout has passed the same code is
    // accepted.
    advance(UnlockPinCodeService::kLockout);
    type(dialog, u"tid_quit_shortcut_code"_s, *code);
    press(dialog, u"tid_btn_quit"_s);
    EXPECT_EQ(stopReason(), u"The application has been closed"_s);
    expectQuitAfterTheWait();
}

// ---- The road before a child is chosen ----

struct DesktopRoadCase {
    const char* name;
    bool signedIn;
    QString route;
    bool locked;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const DesktopRoadCase& c, std::ostream* os) { *os << c.name; }

// Built on plain AppTest: no family is written and no child is chosen, so the road stops before
// the main page.
class DesktopRootRoad : public testing_support::AppTest, public ::testing::WithParamInterface<DesktopRoadCase> {};

TEST_P(DesktopRootRoad, EachSignInStateEndsOnItsPage) {
    FakeHostChannels host(container());
    SecurePlatform::setEdition(u"desktop"_s);
    if (GetParam().signedIn) {
        const auto created =
            testing_support::run(backend().authStore().createUser(u"ann@family.test"_s, u"Family-pass-1"_s));
        ASSERT_TRUE(created);
        ASSERT_TRUE(backend().authStore().setCustomClaims(
            created->uid, platform::ValueMap{{u"account_id"_s, u"acc"_s}, {u"email"_s, u"ann@family.test"_s}}));
        auto signingIn = backend().auth().signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s);
        const auto user = testing_support::run(std::move(signingIn));
        ASSERT_TRUE(user);
        container().globalDataHolder().authUid.add(user->uid);
    }
    auto* root = new DesktopRoot(container());
    container().layout()->addWidget(root);
    container().show();
    NavigationService& navigation = container().navigationService();
    ASSERT_TRUE(processEventsUntil([&] { return navigation.getCurrentRoute() == GetParam().route; }))
        << navigation.getCurrentRoute().value_or(QString()).toStdString();
    // The lock request may follow the route change, so pending events are worked off before it is
    // read.
    drainEvents();
    // No request and a request to unlock both count as not locked; only a pending true is a lock.
    EXPECT_EQ(container().desktopService().desktopNativeBridge().pendingLockRequest() == std::optional<bool>(true),
              GetParam().locked);
}

INSTANTIATE_TEST_SUITE_P(Table, DesktopRootRoad,
                         ::testing::Values(DesktopRoadCase{"SignedOut", false, u"/auth"_s, false},
                                           DesktopRoadCase{"SignedInWithoutAChild", true, u"/desktop_select_user"_s,
                                                           true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- How long a locked PIN entry lasts, as the dialogs say it ----

struct LockedOutCase {
    const char* name;
    // Negative when the clock now stands before the locking try.
    qint64 secondsSinceTheLockingTry;
    int minutesSaid;
};

void PrintTo(const LockedOutCase& c, std::ostream* os) { *os << c.name; }

class UnlockPinLockedOut : public ::testing::TestWithParam<LockedOutCase> {};

TEST_P(UnlockPinLockedOut, SaysTheMinutesLeftNeverZero) {
    // A fixed text keeps the check independent of the real translations; the braces are where the
    // minutes go.
    testing_support::ScopedTexts texts(u"app_constants"_s, {{u"try_in_n_minutes"_s, u"in {} min"_s}});
    const QDateTime since(QDate(2024, 3, 13), QTime(10, 0), QTimeZone::utc());
    EXPECT_EQ(UnlockPinDialog::lockedOutText(since, since.addSecs(GetParam().secondsSinceTheLockingTry)),
              u"in %1 min"_s.arg(GetParam().minutesSaid));
}

// The minutes left are rounded up and kept between 1 and 3. After 70 seconds 110 remain, which is
// said as 2; after 130, 50 remain, said as 1; at 180 nothing remains and it is still 1. A clock
// set back by 90 seconds would leave 270 seconds, capped at 3.
INSTANTIATE_TEST_SUITE_P(Table, UnlockPinLockedOut,
                         ::testing::Values(LockedOutCase{"AtTheThirdWrongTry", 0, 3},
                                           LockedOutCase{"SeventySecondsLater", 70, 2},
                                           LockedOutCase{"HundredThirtySecondsLater", 130, 1},
                                           LockedOutCase{"ThreeWholeMinutesBeforeTheEnd", 180, 1},
                                           LockedOutCase{"ClockSetBack", -90, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
