/*
 * Tests the desktop service over a faked host: events the host sends are passed to the App's
 * listeners, and calls from the service or its one native bridge are recorded by the fake.
 * Delivery goes through the event loop, so the tests drain events before they check. The container
 * tests cover when the service exists at all, how failed calls are logged, and the lock and
 * lifecycle streams.
 */
#include "app/desktop/desktop_service.h"
#include "app/desktop/app_lifecycle_state_service.h"
#include "app/desktop/screen_lock_service.h"
#include "app/main/globals_provider.h"
#include "app/services/log_service.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channel.h"
#include "tests/support/app_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannel;
using testing_support::drainEvents;

namespace {

class DesktopServiceTest : public ::testing::Test {
protected:
    // Drains right after sending, so each listener has been told by the time the next line of a
    // test runs.
    void hostSends(const QString& event) {
        hostEvents.send(event);
        drainEvents();
    }

    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::methodChannel()};
    platform::EventChannel hostEvents{hub, platform::channels::eventStream(), platform::ChannelSide::Host};
    DesktopService desktop{hub};
};

TEST_F(DesktopServiceTest, EveryListenerHearsEventsThatArriveWhileItListens) {
    QStringList first, second, late;
    auto a = desktop.listenAppEvents([&](const QString& event) { first.append(event); });
    auto b = desktop.listenAppEvents([&](const QString& event) { second.append(event); });
    hostSends(u"screenIsLocked"_s);
    // Joins between the two events and so hears just the second, while the cancelled listener
    // hears just the first.
    auto c = desktop.listenAppEvents([&](const QString& event) { late.append(event); });
    b.cancel();
    hostSends(u"screenIsUnlocked"_s);

    EXPECT_EQ(first, (QStringList{u"screenIsLocked"_s, u"screenIsUnlocked"_s}));
    EXPECT_EQ(second, QStringList{u"screenIsLocked"_s});
    EXPECT_EQ(late, QStringList{u"screenIsUnlocked"_s});  // nothing replayed
}

TEST_F(DesktopServiceTest, TheWindowsTimerAsksTheHostToBringItsWindowsForward) {
    EXPECT_FALSE(desktop.isDesktopWindowsTimerRunning());
    desktop.setupDesktopWindowsTimer();
    // A repeated setup has to leave the timer running.
    desktop.setupDesktopWindowsTimer();
    EXPECT_TRUE(desktop.isDesktopWindowsTimerRunning());
    EXPECT_EQ(DesktopService::kWindowsToFrontMs, 5000);
    // Ticks are called by hand so the test needn't wait 5000 ms; two ticks give exactly two host
    // calls.
    desktop.moveWindowsToFrontTick();  // what each 5 s tick does
    desktop.moveWindowsToFrontTick();
    drainEvents();
    EXPECT_EQ(host.methods(), (QStringList{u"moveWindowsToFront"_s, u"moveWindowsToFront"_s}));
}

TEST_F(DesktopServiceTest, AllCallsGoThroughTheOneBridge) {
    desktop.desktopNativeBridge().forceLock();
    desktop.desktopNativeBridge().sendPendingLockRequest();
    drainEvents();
    // sendPendingLockRequest reaches the host under another method name, disableMinimizeButton.
    EXPECT_EQ(host.methods(), (QStringList{u"forceLock"_s, u"disableMinimizeButton"_s}));
}

class DesktopServiceContainerTest : public testing_support::AppTest {};

TEST_F(DesktopServiceContainerTest, ProvidedOnceWhereTheAppRunsInsideTheHost) {
    // Before useHostChannels the two accessors differ: this one gives null, the plain one throws.
    EXPECT_EQ(container().desktopServiceIfProvided(), nullptr);
    EXPECT_THROW(container().desktopService(), std::logic_error);
    platform::ChannelHub hub;
    container().useHostChannels(hub);
    DesktopService& desktop = container().desktopService();
    EXPECT_EQ(&container().desktopService(), &desktop);
    EXPECT_EQ(container().desktopServiceIfProvided(), &desktop);
}

TEST_F(DesktopServiceContainerTest, AHostCallNobodyAwaitsIsLoggedWhenItFails) {
    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::methodChannel()};
    // With no handler the hub answers "not implemented", so both calls below fail.
    host.remove();
    container().useHostChannels(hub);
    DesktopNativeBridge& bridge = container().desktopService().desktopNativeBridge();
    bridge.forceLock();
    bridge.sendPendingLockRequest();
    // Nobody holds the result of either call, so the log is the one place where the failures show;
    // waits for both entries.
    ASSERT_TRUE(testing_support::processEventsUntil([] { return LogService::instance().buffer().size() >= 2; }));
    const LogLocalEntity& first = LogService::instance().buffer().front();
    EXPECT_EQ(first.level, LogLevel::warn);
    EXPECT_TRUE(first.message.contains(u"NOT_IMPLEMENTED"_s));
}

TEST_F(DesktopServiceContainerTest, OnTheDesktopTheLockAndLifecycleStreamsStayWithoutAValue) {
    ScreenLockService& lock = container().screenLockService();
    AppLifecycleStateService& lifecycle = container().appLifecycleStateService();
    EXPECT_EQ(&container().screenLockService(), &lock);
    // Counts for both streams: staying at 0 shows that subscribing alone delivers nothing.
    int heard = 0;
    auto locked = lock.listen([&](const auto&) { ++heard; });
    auto state = lifecycle.listen([&](const auto&) { ++heard; });
    drainEvents();
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(lock.isLocked().has_value());
    EXPECT_FALSE(lifecycle.state().has_value());
    // An unknown state counts as not being in the foreground.
    EXPECT_FALSE(lifecycle.isForeground());
}

}  // namespace
