#include "app/bridge/desktop_native_bridge.h"
#include "app/constants/generated_environment.h"
#include "app/utils/process_state.h"
#include "host/lock/lock_screen_service.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "tests/host/lock/x11_grab_probe.h"
#include "tests/host/support/private_bus.h"
#include "tests/host/support/private_desktop.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitFor;

namespace {

// Set by the harness below for the cases it runs on its display.
constexpr const char* kWindowManagerVariable = "KESTROVA_TEST_WINDOW_MANAGER";

// The screen lock as the program's facilities drive it.
struct WindowManagerScreenLock : ScreenLockFacility {
    explicit WindowManagerScreenLock(LockScreenService& lockScreen) : service(lockScreen) {}
    bool isLocked() const override { return service.isLocked(); }
    void lock() override {
        service.setLocked(true);
        service.lock();
    }
    void unlock() override {
        service.setLocked(false);
        service.unlock();
    }
    void bringToFront() override { service.bringToFront(); }
    LockScreenService& service;
};

// Runs the event loop for a while, as the program does between the App's calls.
void runWindowManagerEventsFor(std::chrono::milliseconds span) {
    const QDeadlineTimer deadline(span);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The App's bridge and the program's method handler on one channel hub, on an X display
// with a window manager: the App locks and unlocks in its own order (forceLock, then
// disableMinimizeButton, which changes the window's flags), and another client of the
// display tries to take the keyboard and the mouse while the screen is locked.
class LockWithWindowManager : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb" || qEnvironmentVariableIsEmpty(kWindowManagerVariable))
            GTEST_SKIP() << "needs an X11 display with a window manager";
        ASSERT_TRUE(otherClient.connected());
        ASSERT_TRUE(waitFor([&] { return otherClient.windowManagerRunning(); }, 15000));
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});  // a development build never locks
        window.show();
        ASSERT_TRUE(waitFor([&] { return exposed(window); }, 15000));
    }

    static bool exposed(QWidget& widget) { return widget.windowHandle() && widget.windowHandle()->isExposed(); }

    // Sends the App's pending request at once, as its half-second timer would.
    void appLocks(bool locked) {
        if (locked)
            bridge.forceLock();
        else
            bridge.forceUnlock();
        bridge.sendPendingLockRequest();
    }

    // 200 ms after a lock (or once the program holds the grabs, on a slow machine), no
    // other client gets the keyboard or the mouse.
    void expectInputHeld(const std::string& when) {
        runWindowManagerEventsFor(std::chrono::milliseconds(200));
        waitFor([&] { return service.inputGrabbed(); }, 2000);
        EXPECT_EQ(otherClient.keyboardHeldElsewhere(), true) << when;
        EXPECT_EQ(otherClient.pointerHeldElsewhere(), true) << when;
    }

    // Full screen as the window manager and Qt both see it, on the whole screen.
    static bool fullScreenOnItsScreen(QWidget& widget) {
        return widget.windowState().testFlag(Qt::WindowFullScreen) && widget.windowHandle() &&
               widget.windowHandle()->windowStates().testFlag(Qt::WindowFullScreen) &&
               widget.geometry() == QGuiApplication::primaryScreen()->geometry();
    }

    ProcessState appState;
    ProcessState::Scope appScope{appState};
    host_testing::X11GrabProbe otherClient;
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    MainWindow window;
    LockScreenService service{window, clock};
    WindowManagerScreenLock screenLock{service};
    platform::ChannelHub hub;
    QuitGate gate{[] {}};
    NativeMethodsHandler handler{hub, window, gate, HostFacilities{.screenLock = &screenLock}};
    DesktopNativeBridge bridge{hub};
};

TEST_F(LockWithWindowManager, EveryLockHoldsTheKeyboardAndMouseAgainstOtherClients) {
    for (int cycle = 1; cycle <= 20; ++cycle) {
        appLocks(false);
        ASSERT_TRUE(waitFor([&] { return !service.isFullScreen(); }));
        ASSERT_TRUE(waitFor([&] { return exposed(window); }, 15000));
        EXPECT_EQ(otherClient.keyboardHeldElsewhere(), false) << "unlocked, cycle " << cycle;

        appLocks(true);
        ASSERT_TRUE(waitFor([&] { return service.isFullScreen(); }));
        expectInputHeld("locked, cycle " + std::to_string(cycle));
        // The window manager sets the full-screen geometry in its own time; under load
        // it can come after the grab.
        EXPECT_TRUE(waitFor([&] { return fullScreenOnItsScreen(window); }, 5000)) << "cycle " << cycle;
    }
}

TEST_F(LockWithWindowManager, LockingWhileLockedPutsBackFullScreenAndGrabs) {
    appLocks(true);
    ASSERT_TRUE(waitFor([&] { return service.isFullScreen(); }));
    expectInputHeld("locked");

    // Something took the window out of full screen (seen on a desktop: 1280×800 at −1,−20)
    // and ended its grabs.
    window.showNormal();
    window.setGeometry(QRect(-1, -20, 1280, 800));
    runWindowManagerEventsFor(std::chrono::milliseconds(300));  // the window manager's last word on it
    const auto fullScreen = [&] { return fullScreenOnItsScreen(window); };
    ASSERT_FALSE(fullScreen());
    window.windowHandle()->setKeyboardGrabEnabled(false);
    window.windowHandle()->setMouseGrabEnabled(false);

    appLocks(true);
    EXPECT_TRUE(waitFor(fullScreen, 5000))
        << "the window lies at " << window.geometry().x() << "," << window.geometry().y() << " "
        << window.geometry().width() << "x" << window.geometry().height() << " state " << int(window.windowState())
        << " handle state " << int(window.windowHandle()->windowStates());
    expectInputHeld("locked again");
    EXPECT_TRUE(fullScreen());
}

// The program was ended while locked and starts again in the same log-in session.
TEST_F(LockWithWindowManager, ALockKeptFromTheLastRunIsPutBackOnceTheWindowIsShown) {
    QTemporaryDir runtime;
    const LockStateFile kept(QDir(runtime.path()).filePath(u"kestrova/lock-state"_s), u"boot/1"_s);
    ASSERT_TRUE(kept.setLocked(true));
    MainWindow restarted;
    LockScreenService restartedService(restarted, clock);
    restartedService.keepStateIn(kept);
    restarted.show();
    EXPECT_TRUE(waitFor([&] { return fullScreenOnItsScreen(restarted) && restartedService.inputGrabbed(); }, 5000));
    runWindowManagerEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(fullScreenOnItsScreen(restarted));
    EXPECT_EQ(otherClient.keyboardHeldElsewhere(), true);
}

TEST_F(LockWithWindowManager, TheWindowFitsALaptopScreenWithItsFrame) {
    const QRect available = window.screen()->availableGeometry();
    ASSERT_LT(available.height(), MainWindow::kMinimumHeight) << "the test needs a screen smaller than the minimum";
    // The window manager frames the window after it is shown; the frame must fit too.
    EXPECT_TRUE(waitFor(
        [&] { return window.frameGeometry() != window.geometry() && available.contains(window.frameGeometry()); },
        5000))
        << "the frame lies at " << window.frameGeometry().y() << " with height " << window.frameGeometry().height();
}

// Runs the cases above on a virtual laptop screen (1280×800) managed by openbox.
TEST(LockUnderWindowManager, RunsTheWindowManagerCasesOnALaptopScreen) {
    if (QGuiApplication::platformName() == u"xcb") GTEST_SKIP() << "already on X11";
    const host_testing::PrivateDesktop desktop(u"1280x800"_s);
    if (desktop.missingProgram()) GTEST_SKIP() << desktop.failure().toStdString();
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();

    const auto run = desktop.runCases(u"LockWithWindowManager.*"_s, QString::fromLatin1(kWindowManagerVariable));
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("SKIPPED")) << run.output.toStdString();
}

}  // namespace
