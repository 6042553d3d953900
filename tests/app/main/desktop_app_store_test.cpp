/*
 * Drives a DesktopAppStore with events from a fake host and a clock that the tests move by hand,
 * then reads the outcome from the tracking session, the stored notices, the toasts and the host's
 * quit call. An event may stop the session, raise the PIN dialog or begin the exit. The exit only
 * schedules the quit; the host is asked once quitWhenDue finds the wait over. Work runs through
 * the event loop, so tests drain or await it before checking. One fixture has a child's session, a
 * variant of it a parent's record, and the bare one no device record.
 */
#include "app/main/desktop_app_store.h"

#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/services/online_status_service.h"
#include "app/services/selected_dependencies_service.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channels.h"
#include "tests/app/services/tracking/tracking_world.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/app_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannels;
using platform::MethodReply;
using platform::Value;
using platform::ValueMap;
using testing_support::drainEvents;
using testing_support::processEventsUntil;

namespace {

// The services come from the container one by one, so what a test changes through container(),
// such as the online status, is what the store sees.
std::unique_ptr<DesktopAppStore> makeDesktopAppStore(GlobalsProvider& c) {
    return std::make_unique<DesktopAppStore>(c.authService(), c.notificationService(), c.globalDataHolder(),
                                             c.onlineStatusService(), c.desktopService(), c.trackingService(),
                                             c.selectedDependenciesService(), c.logService(),
                                             c.localNotificationService(), c.firebaseAuthProvider(), c.clock());
}

// ---- On a child's computer, with the child's session running ----

class DesktopAppStoreChildTest : public TrackingWorldTest {
protected:
    void beforeTheFamily() override {
        host = std::make_unique<FakeHostChannels>(container());
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});
        // Planning a notification gets a success reply from the host, which the reminder test
        // relies on.
        host->notices.answer(u"scheduleNotification"_s, MethodReply::success(true));
    }
    void SetUp() override {
        TrackingWorldTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the set-up would go on with a half-built world.
        if (HasFatalFailure()) return;
        // Each lock change is recorded before the optional throw, so locks_ holds the state even
        // when the callback is told to fail. The throw lets a test break one step of the exit.
        tracking().setLockCallback([this](bool locked) {
            locks_.push_back(locked);
            if (failingLock) throw std::runtime_error("the host is gone");
        });
        store = makeDesktopAppStore(container());
        // Errors are kept with a prefix in the same list as plain toasts, so a test can check both
        // their order and their kind.
        store->setScreens({.showToast = [this](const QString& text,
                                               bool isError) { toasts << (isError ? u"error: "_s : u""_s) + text; },
                           .openActivities = [this](const QString& avatarId) { opened << avatarId; }});
        connect();
        // The tests judge an event by whether the session survives it, so the fixture fails at
        // once if none can be started.
        ASSERT_TRUE(start());
    }
    void TearDown() override {
        // The store goes first, while the world around it still stands. Left to the fixture's
        // destructor, it would outlive the base TearDown.
        store.reset();
        TrackingWorldTest::TearDown();
    }
    void connect() {
        // Only the signals with true are counted, so pinDialogs says how often the dialog was
        // raised, not how often it changed.
        QObject::connect(store.get(), &DesktopAppStore::showQuitPinDialogChanged,
                         [this](bool show) { pinDialogs += show ? 1 : 0; });
    }

    // The host is asked to quit only once the wait has passed on the clock.
    void expectQuitAfterTheWait() {
        // The clock moves only after the quit is scheduled, so the whole wait lies behind that
        // point. Both sides of the limit are then tried: nothing at kQuitDelayMs - 1, the quit one
        // millisecond later.
        ASSERT_TRUE(processEventsUntil([&] { return store->isQuitScheduled(); }));
        advance(std::chrono::milliseconds(DesktopAppStore::kQuitDelayMs - 1));
        store->quitWhenDue();
        // Gives a quit that was sent too early the chance to reach the host; without it the check
        // below could pass unnoticed.
        drainEvents();
        EXPECT_FALSE(host->quitAsked());
        advance(std::chrono::milliseconds(1));
        store->quitWhenDue();
        EXPECT_TRUE(processEventsUntil([&] { return host->quitAsked(); }));
    }

    std::unique_ptr<FakeHostChannels> host;
    std::unique_ptr<DesktopAppStore> store;
    QStringList toasts;
    QStringList opened;
    int pinDialogs = 0;
    bool failingLock = false;
};

// An empty stopReason means that the session must keep running, not that the reason is unknown.
struct DesktopHostEventCase {
    const char* name;
    QString event;
    std::optional<QString> stopReason;
    bool quits;
    bool asksForThePin;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const DesktopHostEventCase& c, std::ostream* os) { *os << c.name; }

// The base is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DesktopHostEvents : public DesktopAppStoreChildTest,
                          public ::testing::WithParamInterface<DesktopHostEventCase> {};

TEST_P(DesktopHostEvents, EachEventStopsQuitsOrAsksAsItShould) {
    const DesktopHostEventCase& c = GetParam();
    host->send(c.event);
    if (c.stopReason) {
        EXPECT_EQ(stopReason(), c.stopReason);
        EXPECT_FALSE(tracking().currentSession());
        EXPECT_EQ(locks_.back(), true);
    } else {
        // An event that should change nothing gets time to do its work before the session is
        // checked.
        drainEvents();
        EXPECT_TRUE(tracking().currentSession());
    }
    EXPECT_EQ(store->showQuitPinDialog(), c.asksForThePin);
    if (c.quits) {
        expectQuitAfterTheWait();
    } else {
        drainEvents();
        EXPECT_FALSE(store->isQuitScheduled());
        EXPECT_FALSE(host->quitAsked());
    }
}

// Stopping and quitting are separate: a locked screen or a power-off stops the session but
// schedules no quit, while a multi-user lock does both. The two ways to close the window ask for
// the PIN and leave the session running. The names become parts of test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopHostEvents,
    ::testing::Values(DesktopHostEventCase{"ScreenLocked", u"screenIsLocked"_s, u"Computer locked"_s, false, false},
                      DesktopHostEventCase{"PowerOff", u"willPowerOff"_s, u"Computer will power off"_s, false, false},
                      DesktopHostEventCase{"MultiUserLock", u"multiUsersScreenLocked"_s,
                                           u"Kestrova is closing due to screen lock on a multi-user device."_s, true,
                                           false},
                      DesktopHostEventCase{"CloseButton", u"closeWindowClick"_s, std::nullopt, false, true},
                      DesktopHostEventCase{"QuitMenu", u"quitMenuClick"_s, std::nullopt, false, true},
                      DesktopHostEventCase{"Unknown", u"somethingElse"_s, std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopAppStoreChildTest, ThePinIsAskedOnceHoweverOftenQuitIsRequested) {
    for (int i = 0; i < 3; ++i) {
        host->send(u"closeWindowClick"_s);
        host->send(u"quitMenuClick"_s);
    }
    // Six requests, two in each of three rounds, raise one dialog because it is still open after
    // the first.
    EXPECT_EQ(pinDialogs, 1);
    // Cancelled: the App runs on, and the next request asks again.
    store->setShowQuitPinDialog(false);
    drainEvents();
    EXPECT_TRUE(tracking().currentSession());
    EXPECT_FALSE(host->quitAsked());
    host->send(u"quitMenuClick"_s);
    EXPECT_EQ(pinDialogs, 2);
}

TEST_F(DesktopAppStoreChildTest, TheExitTellsTheParentsStopsTheSessionAndQuitsAfterTheWait) {
    // The placeholder in this text is filled by the exit, which gives the "Mac is closing" checked
    // below.
    testing_support::ScopedTexts texts(u"global"_s, {{u"notification_app_need_attention"_s, u"{} is closing"_s}});
    container().onlineStatusService().status.add(NetworkStatusEnum::active);
    EXPECT_EQ(store->networkStatus(), NetworkStatusEnum::active);
    // The exit is awaited to its end here, so the session has stopped and the notice is stored
    // before either is read.
    auto exiting = store->forceExit();
    testing_support::run(std::move(exiting));
    EXPECT_EQ(stopReason(), u"The application has been closed"_s);
    // The base class must be named: this fixture's own store member hides the base function of the
    // same name.
    const auto notices = testing_support::run(TrackingWorldTest::store().collection(u"notifications"_s).get());
    ASSERT_TRUE(notices) << notices.error().message.toStdString();
    ASSERT_EQ(notices->docs().size(), 1u);
    EXPECT_EQ(notices->docs().front().data().value(u"message").toString(), u"Mac is closing"_s);
    expectQuitAfterTheWait();
}

TEST_F(DesktopAppStoreChildTest, OfflineTheExitSkipsTheParentsAndAFailingStepStillQuits) {
    container().onlineStatusService().status.add(NetworkStatusEnum::inactive);
    // The lock callback now throws in the middle of the exit, and the quit must be scheduled all
    // the same.
    failingLock = true;
    // Not awaited: a step that throws must not keep the quit from being scheduled.
    auto exiting = store->forceExit();
    Q_UNUSED(exiting);
    expectQuitAfterTheWait();
    const auto notices = testing_support::run(TrackingWorldTest::store().collection(u"notifications"_s).get());
    ASSERT_TRUE(notices);
    // With the network inactive no notice for the parents is written at all, so the collection
    // stays empty.
    EXPECT_TRUE(notices->docs().empty());
}

TEST_F(DesktopAppStoreChildTest, UnlockingResumesTrackingAfterALock) {
    host->send(u"screenIsLocked"_s);
    // Waiting for the session to end first matters: otherwise the wait after the unlock could be
    // met by the old session.
    ASSERT_TRUE(processEventsUntil([&] { return !tracking().currentSession(); }));
    host->send(u"screenIsUnlocked"_s);
    EXPECT_TRUE(processEventsUntil([&] { return tracking().currentSession().has_value(); }));
    EXPECT_EQ(locks_.back(), false);
}

TEST_F(DesktopAppStoreChildTest, ReminderButtonsPostponeCompleteOrAreOnlyLogged) {
    const qint64 due = now().toMSecsSinceEpoch() + 10 * 60'000;
    // The button is a Value rather than a text because a click on the notice itself is sent as a
    // null button.
    auto press = [this](const Value& button, ValueMap payload) {
        host->notices.callApp(u"notificationAction"_s,
                              ValueMap{{u"keyButtonPressed"_s, button}, {u"payload"_s, std::move(payload)}},
                              [](auto) {});
        drainEvents();
    };
    press(u"act_postpone_1_hour"_s, {{u"parentScheduleId"_s, u"walk"_s}, {u"targetDate"_s, QString::number(due)}});
    QStringList planned;
    for (const auto& call : host->notices.calls)
        if (call.method == u"scheduleNotification") planned << call.arguments[u"id"].toString();
    // The hour counts from now, not from the due time: with due at now + 600,000 ms, the id
    // carries now + 3,600,000 ms. Comparing the whole list also shows that just one notification
    // was planned.
    EXPECT_EQ(planned, QStringList{u"postpone_walk_%1"_s.arg(now().toMSecsSinceEpoch() + 60 * 60'000)});
    // The payload names no activity here, and the last toast is an error.
    press(u"act_complete"_s, {});
    EXPECT_EQ(toasts.size(), 2);
    EXPECT_TRUE(toasts.back().startsWith(u"error: "_s));

    // The payload does hold an avatarId, yet an unknown button neither shows a toast nor opens
    // anything.
    press(u"act_unknown"_s, {{u"avatarId"_s, u"kid"_s}});
    EXPECT_EQ(toasts.size(), 2);
    EXPECT_TRUE(opened.isEmpty());
    // A click on the notice itself opens the child's activities.
    press(Value(), {});
    // The payload was empty, so the id does not come from it.
    EXPECT_EQ(opened, QStringList{u"kid"_s});
}

TEST_F(DesktopAppStoreChildTest, OnlyANewPersonSigningInIsHandedToTheSignInService) {
    // The account must exist before the sign-in, and each step is awaited, since the uid it yields
    // is what the holder is compared by.
    ASSERT_TRUE(testing_support::run(backend().authStore().createUser(u"kid@family.test"_s, u"Family-pass-1"_s)));
    auto signingIn = backend().auth().signInWithEmailAndPassword(u"kid@family.test"_s, u"Family-pass-1"_s);
    const auto user = testing_support::run(std::move(signingIn));
    ASSERT_TRUE(user);
    // The same person as held: nothing is handed on (the service would keep the claims).
    holder().authUid.add(user->uid);
    store->subscribeAuthStateChanges();
    drainEvents();
    // Stored claims are the trace that the sign-in service leaves; their absence shows that it was
    // not called for this person.
    EXPECT_FALSE(preferences().getLastUserClaims(user->uid));
    // Someone new: the sign-in service checks the person and keeps the claims.
    holder().authUid.add(u"someone-else"_s);
    store->subscribeAuthStateChanges();
    const QString uid = user->uid;
    EXPECT_TRUE(processEventsUntil(
        [uid]() -> bool { return AppSharedPreferences::instance().getLastUserClaims(uid).has_value(); }));
}

// ---- Before this computer is set up, and with a parent signed in ----

class DesktopAppStoreBareTest : public testing_support::AppTest {
protected:
    // No session is started and no screens are set, which leaves the store with the state of a
    // computer not yet set up.
    void SetUp() override {
        AppTest::SetUp();
        host = std::make_unique<FakeHostChannels>(container());
        SecurePlatform::setEdition(u"desktop"_s);
        store = makeDesktopAppStore(container());
    }
    void TearDown() override { store.reset(); }

    std::unique_ptr<FakeHostChannels> host;
    std::unique_ptr<DesktopAppStore> store;
};

TEST_F(DesktopAppStoreBareTest, WithoutADeviceRecordQuitNeedsNoPin) {
    host->send(u"closeWindowClick"_s);
    EXPECT_FALSE(store->showQuitPinDialog());
    ASSERT_TRUE(processEventsUntil([&] { return store->isQuitScheduled(); }));
    // The full wait passes in one step here; the exact limit is tested in expectQuitAfterTheWait.
    advance(std::chrono::milliseconds(DesktopAppStore::kQuitDelayMs));
    store->quitWhenDue();
    EXPECT_TRUE(processEventsUntil([&] { return host->quitAsked(); }));
    drainEvents();
    // A second request while the exit is under way starts no second one.
    host->send(u"quitMenuClick"_s);
    // The count covers the whole test, so a second exit would show up as 2 even though the first
    // one succeeded.
    EXPECT_EQ(host->methods.methods().count(u"quit"_s), 1);
}

// Repeats the child's set-up, session included, with an account manager as the person using the
// computer.
class DesktopAppStoreParentTest : public DesktopAppStoreChildTest {
protected:
    Avatar avatarRecord() const override {
        Avatar parent = tracking_records::kidAvatar();
        AvatarFields fields;
        // The id and userId are taken over from the child's record, so whatever refers to them
        // still matches while the name and user type change.
        fields.id = parent.id;
        fields.name = u"Mum"_s;
        fields.userId = parent.userId;
        fields.userType = UserType::ACCOUNT_MANAGER;
        fields.allowances = tracking_records::everyDay(7200, 10800);
        return Avatar(fields);
    }
};

TEST_F(DesktopAppStoreParentTest, AParentQuitsWithoutAPin) {
    host->send(u"quitMenuClick"_s);
    EXPECT_EQ(pinDialogs, 0);
    // The session stops for the same reason as in forceExit, and the same wait follows; only the
    // PIN is left out.
    EXPECT_EQ(stopReason(), u"The application has been closed"_s);
    expectQuitAfterTheWait();
}

}  // namespace
