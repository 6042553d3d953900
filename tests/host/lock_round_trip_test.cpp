/*
 * Runs the App's bridge and the program's host in one process to follow a lock from request to
 * screen and back. Requests go from the bridge over the channel hub to the method handler and on
 * to the screen lock; session events come from the bus through the observer and the handler to the
 * bridge's stream. Much of this happens in the event loop, so the tests wait for a visible result
 * before taking the next step. The second test adds the lock file and checks that quitting clears
 * it.
 */
#include "app/bridge/desktop_native_bridge.h"
#include "app/constants/generated_environment.h"
#include "app/utils/process_state.h"
#include "host/linux_facilities.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/observers/session_events_observer.h"
#include "host/quit/quit_gate.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::BusConnection;
using testing_support::FakeBusService;
using testing_support::waitFor;

namespace {

// The fake login manager hands out this path and later sends Unlock from it; the observer can only
// match the two if they are the same.
const QString kRoundTripSessionPath = u"/org/freedesktop/login1/session/_4"_s;

// Counts what reaches the screen lock, passing everything on.
struct RoundTripCountingLock : ScreenLockFacility {
    // Keeps a reference, so the wrapped lock has to outlive this object.
    explicit RoundTripCountingLock(ScreenLockFacility& lock) : inner(lock) {}
    bool isLocked() const override { return inner.isLocked(); }
    void lock() override {
        requests << u"lock"_s;
        inner.lock();
    }
    void unlock() override {
        requests << u"unlock"_s;
        inner.unlock();
    }
    void bringToFront() override { inner.bringToFront(); }
    ScreenLockFacility& inner;
    QStringList requests;
};

// The App's bridge and the program's host on one channel hub, with a login manager on
// a private bus: the App locks, the session's unlock comes back as an event, and the
// App's burst of answers reaches the screens as one state.
TEST(LockRoundTrip, TheAppLocksTheScreensHearsTheUnlockAndItsDebounceSendsOneState) {
    ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
    ProcessState appState;
    ProcessState::Scope appScope(appState);
    GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});  // a development build never locks

    FakeBusService login(QString(SessionEventsObserver::kLoginService), QString(SessionEventsObserver::kLoginPath),
                         [](const QDBusMessage& call) {
                             // Gives the same session path whatever the call asks, so the handler
                             // need not tell methods apart.
                             return call.createReply(QVariant::fromValue(QDBusObjectPath(kRoundTripSessionPath)));
                         });
    ASSERT_TRUE(login.isRegistered());
    BusConnection bus;
    QTemporaryDir folder;
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};

    // The program's side.
    MainWindow window;
    window.show();
    platform::ChannelHub hub;
    QuitGate gate([] {});
    LinuxFacilities facilities(window, clock, bus.connection(), bus.connection(),
                               LinuxFacilities::Places{.sharedFolder = folder.path(),
                                                       .configFolder = folder.path(),
                                                       .programPath = u"/usr/bin/kestrova"_s,
                                                       .applicationFolders = {}});
    HostFacilities host = facilities.facilities();
    // The counter takes its reference from the old pointer before the next line replaces it. Both
    // steps must come before the handler is built, so that the handler is given the counting lock.
    RoundTripCountingLock screenLock(*host.screenLock);
    host.screenLock = &screenLock;
    NativeMethodsHandler handler(hub, window, gate, host);
    SessionEventsObserver sessionEvents(bus.connection(), bus.connection(), 4242);
    QObject::connect(&sessionEvents, &SessionEventsObserver::eventRaised, &handler, &NativeMethodsHandler::sendEvent);
    bool resolved = false;
    // Connected before start(), so that the answer cannot be missed. The flag ignores the signal's
    // argument and only tells that resolving has ended.
    QObject::connect(&sessionEvents, &SessionEventsObserver::sessionResolved, [&](bool) { resolved = true; });
    sessionEvents.start();
    // The Unlock signal further down must not be sent before the observer has found its session.
    ASSERT_TRUE(waitFor([&] { return resolved; }));

    // The App's side.
    DesktopNativeBridge bridge(hub);
    QStringList heard;
    platform::Subscription listening = bridge.nativeEventsStream([&](const QString& event) { heard << event; });

    bridge.forceLock();
    bridge.sendPendingLockRequest();  // what the half-second timer does
    ASSERT_TRUE(waitFor([&] { return facilities.lockScreen().isFullScreen(); }));
    EXPECT_TRUE(facilities.lockScreen().isLocked());
    // The main window covers one screen and each other screen gets a lock window: none with one
    // screen, two with three.
    EXPECT_EQ(facilities.lockScreen().lockWindowCount(), QGuiApplication::screens().size() - 1);

    login.emitSignal(kRoundTripSessionPath, QString(SessionEventsObserver::kLoginSessionInterface), u"Unlock"_s, {});
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }));
    // Compares the whole list, so a repeated or additional event would fail as well.
    EXPECT_EQ(heard, QStringList{u"screenIsUnlocked"_s});

    // The App answers with a burst; the screens see its last word only.
    bridge.forceUnlock();
    // This lock in the middle must never reach the screens; only the unlock that follows is still
    // pending when the request is sent.
    bridge.forceLock();
    bridge.forceUnlock();
    bridge.sendPendingLockRequest();
    ASSERT_TRUE(waitFor([&] { return !facilities.lockScreen().isFullScreen(); }));
    // Lets any late request arrive before the list is compared.
    testing_support::drainEvents();
    EXPECT_FALSE(facilities.lockScreen().isLocked());
    // One lock from the first part and one unlock for the whole burst. Had each call been sent on
    // its own, the list would hold four entries.
    EXPECT_EQ(screenLock.requests, (QStringList{u"lock"_s, u"unlock"_s}));
    EXPECT_EQ(facilities.lockScreen().lockWindowCount(), 0);
}

// The App locked the child's screens; a parent typed the PIN and the App let the program
// go. The next start on the same folder must not come up locked.
TEST(LockRoundTrip, TheAppsQuitLeavesNoLockBehindForTheNextStart) {
    ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
    ProcessState appState;
    ProcessState::Scope appScope(appState);
    GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});  // a development build never locks
    BusConnection bus;
    QTemporaryDir folder;
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    // A fixed session key keeps the test independent of the machine's real boot and log-in. The
    // temporary folder serves as both runtime and data folder.
    const LockStateFile kept(LockStateFile::pathFor(folder.path(), folder.path()), u"boot/3"_s);

    MainWindow window;
    window.show();
    platform::ChannelHub hub;
    int terminations = 0;
    // Counts instead of ending the process, so the test can look at the state left behind.
    QuitGate gate([&] { ++terminations; });
    LinuxFacilities facilities(window, clock, bus.connection(), bus.connection(),
                               LinuxFacilities::Places{.sharedFolder = folder.path(),
                                                       .configFolder = folder.path(),
                                                       .programPath = u"/usr/bin/kestrova"_s,
                                                       .applicationFolders = {}});
    // Set before the first lock, so that this lock is written to the file the test reads through
    // kept.
    facilities.lockScreen().keepStateIn(kept);
    NativeMethodsHandler handler(hub, window, gate, facilities.facilities());
    DesktopNativeBridge bridge(hub);

    bridge.forceLock();
    bridge.sendPendingLockRequest();
    ASSERT_TRUE(waitFor([&] { return facilities.lockScreen().isFullScreen(); }));
    // Proves that the lock did reach the disk; without this, the check after quitting would also
    // pass if nothing had ever been written.
    ASSERT_TRUE(kept.lockedInThisSession());

    // No forceUnlock is sent here, so the lock has to be cleared on the way out by the quit
    // itself.
    auto quitting = bridge.quit();
    ASSERT_TRUE(testing_support::run(std::move(quitting)));
    // Waited for separately, since the bridge's answer to quit() and the gate's callback need not
    // come at the same moment.
    ASSERT_TRUE(waitFor([&] { return terminations == 1; }));
    EXPECT_FALSE(kept.lockedInThisSession());
    EXPECT_FALSE(facilities.lockScreen().isLocked());
}

}  // namespace
