#include "host/lock/lock_screen_service.h"
#include "host/main_window.h"
#include "tests/host/lock/private_x_server.h"
#include "tests/host/lock/x11_grab_probe.h"
#include "tests/host/support/private_bus.h"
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

namespace {

class LockScreenServiceTest : public testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(QRect(40, 50, 1260, 840));
        window.show();
        testing_support::drainEvents();
        before = window.geometry();
        minimumBefore = window.minimumSize();
    }

    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    MainWindow window;
    QRect before;
    QSize minimumBefore;
};

TEST_F(LockScreenServiceTest, TakesTheWindowFullScreenOnceAndPutsItBackExactly) {
    LockScreenService service(window, clock);
    service.setLocked(true);
    service.lock();
    testing_support::drainEvents();
    EXPECT_TRUE(service.isFullScreen());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(window.geometry(), QGuiApplication::screens().first()->geometry());
    EXPECT_EQ(service.lockWindowCount(), QGuiApplication::screens().size() - 1);

    // Locking again keeps the frame saved by the first lock.
    service.lock();
    service.setLocked(false);
    service.unlock();
    testing_support::drainEvents();
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(window.minimumSize(), minimumBefore);
    EXPECT_EQ(service.lockWindowCount(), 0);
}

TEST_F(LockScreenServiceTest, UnlockWhileNotLockedChangesNothing) {
    LockScreenService service(window, clock);
    service.unlock();
    testing_support::drainEvents();
    EXPECT_EQ(window.geometry(), before);
    EXPECT_FALSE(service.isFullScreen());
}

TEST_F(LockScreenServiceTest, ReappliesTheStateOneSecondAfterTheFirstOfSeveralScreenChanges) {
    LockScreenService service(window, clock);
    service.setLocked(true);
    service.lock();
    // The App unlocked in the meantime without the windows following (the state alone
    // changed); the next reconcile applies it.
    service.setLocked(false);

    service.scheduleReconcile();
    clock.advance(std::chrono::milliseconds(600));
    service.scheduleReconcile();  // part of the same burst: no second delay
    clock.advance(std::chrono::milliseconds(399));
    service.reconcileIfDue();
    EXPECT_TRUE(service.isFullScreen());

    clock.advance(std::chrono::milliseconds(1));
    service.reconcileIfDue();
    EXPECT_FALSE(service.isFullScreen());

    // A later change starts a new delay.
    service.setLocked(true);
    service.scheduleReconcile();
    service.reconcileIfDue();
    EXPECT_FALSE(service.isFullScreen());
    clock.advance(LockScreenService::kReconcileDelay);
    service.reconcileIfDue();
    EXPECT_TRUE(service.isFullScreen());
}

// The program ends while locked (killed, or ended without the App's unlock) and starts
// again on the same data folder in the same log-in session: the screens are locked again
// as soon as its window is shown, and stay so until the App unlocks. A new session starts
// unlocked, and so does a copy on another data folder.
TEST_F(LockScreenServiceTest, ALockOutlivesTheProgramOnItsFolderUntilTheAppUnlocks) {
    QTemporaryDir runtime;
    const QString family = QDir(runtime.path()).filePath(u"family"_s);
    const QString path = LockStateFile::pathFor(runtime.path(), family);
    const QString session = u"boot-1/7"_s;
    {
        LockScreenService first(window, clock);
        first.keepStateIn(LockStateFile(path, session));
        EXPECT_FALSE(first.isLocked());
        first.setLocked(true);
        first.lock();
    }
    MainWindow newFolderWindow;
    LockScreenService newFolder(newFolderWindow, clock);
    newFolder.keepStateIn(LockStateFile(LockStateFile::pathFor(runtime.path(), runtime.path() + u"/new"_s), session));
    EXPECT_FALSE(newFolder.isLocked());

    MainWindow restarted;
    LockScreenService second(restarted, clock);
    second.keepStateIn(LockStateFile(path, session));
    EXPECT_TRUE(second.isLocked());
    EXPECT_FALSE(second.isFullScreen());  // nothing happens before the window is shown
    restarted.show();
    ASSERT_TRUE(testing_support::waitFor([&] { return second.isFullScreen(); }));
    EXPECT_TRUE(restarted.windowState().testFlag(Qt::WindowFullScreen));

    second.setLocked(false);
    second.unlock();
    EXPECT_FALSE(QFileInfo::exists(path));
    MainWindow third;
    LockScreenService afterUnlock(third, clock);
    afterUnlock.keepStateIn(LockStateFile(path, session));
    EXPECT_FALSE(afterUnlock.isLocked());

    // Locked in one session, started in the next.
    afterUnlock.setLocked(true);
    MainWindow nextLogIn;
    LockScreenService nextSession(nextLogIn, clock);
    nextSession.keepStateIn(LockStateFile(path, u"boot-1/8"_s));
    EXPECT_FALSE(nextSession.isLocked());
}

// The App may lock while the program still starts, before the state file is handed over.
TEST_F(LockScreenServiceTest, ALockAskedForBeforeTheFileIsHandedOverIsWrittenDown) {
    QTemporaryDir runtime;
    const LockStateFile file(LockStateFile::pathFor(runtime.path(), runtime.path()), u"boot-1/7"_s);
    LockScreenService service(window, clock);
    service.setLocked(true);
    service.lock();
    service.keepStateIn(file);
    EXPECT_TRUE(file.lockedInThisSession());
    EXPECT_TRUE(service.isFullScreen());
}

// A start failure shown while locked: the screens and the input are given back for its
// dialog and nothing takes them again, but the next start still finds the lock.
TEST_F(LockScreenServiceTest, StandingDownGivesTheScreensBackForGoodAndKeepsTheStateForTheNextStart) {
    QTemporaryDir runtime;
    const LockStateFile file(LockStateFile::pathFor(runtime.path(), runtime.path()), u"boot-1/7"_s);
    LockScreenService service(window, clock);
    service.keepStateIn(file);
    service.setLocked(true);
    service.lock();
    ASSERT_TRUE(service.isFullScreen());

    service.standDown();
    testing_support::drainEvents();
    EXPECT_FALSE(service.isFullScreen());
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(service.lockWindowCount(), 0);
    EXPECT_FALSE(service.inputGrabbed());

    // The App's next request, a screen change and a raise change nothing.
    service.lock();
    service.scheduleReconcile();
    clock.advance(LockScreenService::kReconcileDelay);
    service.reconcileIfDue();
    service.bringToFront();
    testing_support::drainEvents();
    EXPECT_FALSE(service.isFullScreen());
    EXPECT_EQ(service.lockWindowCount(), 0);
    EXPECT_TRUE(file.lockedInThisSession());

    // A salvage mended the failure and the start went on: the lock holds again.
    service.resume();
    service.lock();
    EXPECT_TRUE(service.isFullScreen());
}

// The cases below need a real X11 display with two screens. The Xvfb case starts one and
// runs them in a child process on it; run alone, they skip.
class LockScreenOnX11 : public LockScreenServiceTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "needs an X11 display";
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        LockScreenServiceTest::SetUp();
    }

    // The X server answers in its own time (slowly on a loaded machine): wait for its
    // events, at most fifteen seconds. A window shown anew may still read as exposed
    // until the unmap of its old form arrives, so it must stay exposed once the queued
    // events are handled.
    static bool waitForExposure(QWidget& widget) {
        const QDeadlineTimer deadline(15000);
        const auto exposed = [&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); };
        do {
            while (!exposed() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            testing_support::drainEvents();
        } while (!exposed() && !deadline.hasExpired());
        return exposed();
    }
};

TEST_F(LockScreenOnX11, CoversEveryScreenAndHoldsKeyboardAndMouse) {
    LockScreenService service(window, clock);
    host_testing::X11GrabProbe otherClient;
    ASSERT_TRUE(otherClient.connected());
    ASSERT_EQ(otherClient.keyboardHeldElsewhere(), false);

    service.setLocked(true);
    service.lock();
    ASSERT_TRUE(waitForExposure(window));
    service.bringToFront();  // as the App asks every few seconds; takes the grabs if the first try was early
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(service.lockWindowCount(), 1);
    LockScreenView& cover = *service.lockWindows().front();
    ASSERT_TRUE(waitForExposure(cover));
    EXPECT_EQ(cover.screen(), screens[1]);
    EXPECT_EQ(cover.geometry(), screens[1]->geometry());
    EXPECT_EQ(window.geometry(), screens[0]->geometry());

    EXPECT_TRUE(service.inputGrabbed());
    EXPECT_EQ(otherClient.keyboardHeldElsewhere(), true);
    EXPECT_EQ(otherClient.pointerHeldElsewhere(), true);

    // The App turns the minimise button off and on around a lock; the change keeps the
    // window mapped and so keeps its grabs.
    window.setMinimizeButtonEnabled(true);
    ASSERT_TRUE(waitForExposure(window));
    EXPECT_EQ(otherClient.keyboardHeldElsewhere(), true);
    EXPECT_EQ(otherClient.pointerHeldElsewhere(), true);

    if (const QString folder = qEnvironmentVariable("KESTROVA_LOCK_SCREENSHOTS"); !folder.isEmpty()) {
        testing_support::drainEvents();
        for (qsizetype i = 0; i < screens.size(); ++i)
            screens[i]->grabWindow(0).save(u"%1/lock-screen-%2.png"_s.arg(folder).arg(i));
    }

    service.setLocked(false);
    service.unlock();
    testing_support::drainEvents();
    EXPECT_EQ(service.lockWindowCount(), 0);
    EXPECT_FALSE(service.inputGrabbed());
    EXPECT_EQ(otherClient.keyboardHeldElsewhere(), false);
    EXPECT_EQ(otherClient.pointerHeldElsewhere(), false);
}

TEST_F(LockScreenOnX11, BuildsTheCoversAgainOneSecondAfterAScreenIsAttached) {
    // The service sees only the first screen until the second is "attached".
    bool attached = false;
    LockScreenService service(window, clock, [&] {
        QList<QScreen*> screens = QGuiApplication::screens();
        if (!attached) screens.resize(1);
        return screens;
    });
    service.setLocked(true);
    service.lock();
    EXPECT_EQ(service.lockWindowCount(), 0);

    attached = true;
    service.scheduleReconcile();
    clock.advance(std::chrono::milliseconds(999));
    service.reconcileIfDue();
    EXPECT_EQ(service.lockWindowCount(), 0);
    clock.advance(std::chrono::milliseconds(1));
    service.reconcileIfDue();
    ASSERT_EQ(service.lockWindowCount(), 1);
    EXPECT_EQ(service.lockWindows().front()->screen(), QGuiApplication::screens()[1]);

    // A rearrangement with the same number of screens keeps the cover it has.
    const LockScreenView* cover = service.lockWindows().front().get();
    service.scheduleReconcile();
    clock.advance(LockScreenService::kReconcileDelay);
    service.reconcileIfDue();
    EXPECT_EQ(service.lockWindows().front().get(), cover);

    // A screen whose size changed (seen here as a cover that no longer lies on it) is
    // covered whole again at the next reconcile.
    service.lockWindows().front()->setGeometry(
        QRect(QGuiApplication::screens()[1]->geometry().topLeft(), QSize(640, 480)));
    service.scheduleReconcile();
    clock.advance(LockScreenService::kReconcileDelay);
    service.reconcileIfDue();
    ASSERT_EQ(service.lockWindowCount(), 1);
    EXPECT_EQ(service.lockWindows().front()->geometry(), QGuiApplication::screens()[1]->geometry());

    attached = false;
    service.scheduleReconcile();
    clock.advance(LockScreenService::kReconcileDelay);
    service.reconcileIfDue();
    EXPECT_EQ(service.lockWindowCount(), 0);
    EXPECT_TRUE(service.isFullScreen());
}

// Runs the X11 cases on a virtual display with two screens of different sizes.
TEST(LockScreenUnderXvfb, RunsTheX11CasesOnTwoScreens) {
    if (QGuiApplication::platformName() == u"xcb") GTEST_SKIP() << "already on X11";
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) GTEST_SKIP() << "Xvfb is not installed";

    QProcess xvfb;
    const QString display = startPrivateXServer(xvfb, {u"1280x800x24"_s, u"1024x768x24"_s});
    ASSERT_FALSE(display.isEmpty());

    QProcess cases;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    cases.setProcessEnvironment(environment);
    cases.setProcessChannelMode(QProcess::MergedChannels);
    cases.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=LockScreenOnX11.*"_s, u"-platform"_s, u"xcb"_s});
    const bool finished = cases.waitForFinished(120000);
    const QByteArray output = cases.readAll();
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(cases.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

}  // namespace
