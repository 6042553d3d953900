#include "host/main_window.h"
#include "host/startup.h"
#include "platform/backend/embedded_backend.h"
#include "tests/host/support/private_bus.h"
#include "tests/host/support/private_desktop.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using testing_support::waitFor;

namespace {

// Set by the harness below for the cases it runs on its display.
constexpr char16_t kMonitorsDesktopVariable[] = u"KESTROVA_TEST_MONITORS_DESKTOP";

// A laptop screen with a smaller monitor beside it, the smaller one first (the primary):
// the order in which a window manager and a window that fitted itself to each screen it
// reached passed the window between them for ever.
const QList<QStringList> kMonitorsSideBySide{{u"Right"_s, u"1024/270x768/203+1280+0"_s, u"none"_s},
                                             {u"Left"_s, u"1280/338x800/211+0+0"_s, u"screen"_s}};
const QList<QStringList> kMonitorsOne720{QStringList{u"Small"_s, u"1280/338x720/190+0+0"_s, u"screen"_s}};

// Counts what moves or resizes a window, and how often it changes screens.
struct MonitorsWindowWatch : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) ++changes;
        return false;
    }
    int changes = 0;
    int screenChanges = 0;
};

void runMonitorsEventsFor(std::chrono::milliseconds span) {
    const QDeadlineTimer deadline(span);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

class MainWindowOnMonitors : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb" ||
            qEnvironmentVariableIsEmpty(QString::fromUtf16(kMonitorsDesktopVariable).toLatin1().constData()))
            GTEST_SKIP() << "needs an X11 display with a window manager";
    }

    // The window settles: after a while for the window manager's last word, nothing
    // moves it for a second, and its frame lies on the free area of one screen.
    void expectSettled(MainWindow& window, MonitorsWindowWatch& watch, const std::string& when) {
        runMonitorsEventsFor(std::chrono::milliseconds(1500));
        const int before = watch.changes;
        const int screenChangesBefore = watch.screenChanges;
        runMonitorsEventsFor(std::chrono::milliseconds(1000));
        EXPECT_EQ(watch.changes - before, 0) << when << ": still moving";
        EXPECT_EQ(watch.screenChanges - screenChangesBefore, 0) << when << ": still changing screens";
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(window.screen()->availableGeometry().contains(frame))
            << when << ": the frame lies at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << window.screen()->name().toStdString();
    }
};

TEST_F(MainWindowOnMonitors, MonitorChangesLeaveTheWindowSettledAfterAFewMoves) {
    MainWindow window;
    MonitorsWindowWatch watch;
    window.installEventFilter(&watch);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 15000));
    QObject::connect(window.windowHandle(), &QWindow::screenChanged, &watch, [&watch] { ++watch.screenChanges; });
    expectSettled(window, watch, "shown on two monitors");

    QString error;
    ASSERT_TRUE(host_testing::setMonitors({}, {u"Right"_s, u"Left"_s}, kMonitorsOne720, &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 1; }, 10000));
    expectSettled(window, watch, "after the change to one 1280x720 monitor");

    ASSERT_TRUE(host_testing::setMonitors({}, {u"Small"_s}, kMonitorsSideBySide, &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 2; }, 10000));
    expectSettled(window, watch, "after the change back to two monitors");

    // A handful of fits per change, not a stream.
    EXPECT_LT(watch.changes, 40);
}

// A start that fails once the window shows (here an emptied document store) opens its
// dialog over the window; what the display shows of it has the message's text in it.
TEST_F(MainWindowOnMonitors, AStartErrorDialogOpenedAfterTheWindowShowsPaintsItsText) {
    QTemporaryDir folder;
    QFile store(QDir(folder.path()).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile)));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    MainWindow window;
    Startup startup(window, folder.path(), [](platform::EmbeddedBackend&) -> platform::Expected<void> { return {}; });
    startup.start();
    ASSERT_TRUE(window.isVisible());
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            dialog = startup.openDialog();
            return dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        },
        15000))
        << "no dialog on the display";
    runMonitorsEventsFor(std::chrono::milliseconds(500));
    auto* message = dialog->findChild<QLabel*>(u"tid_startupErrorMessage"_s);
    ASSERT_NE(message, nullptr);
    const QRect area(message->mapTo(dialog, QPoint(0, 0)), message->size());
    const QImage shown = dialog->screen()
                             ->grabWindow(dialog->winId(), area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    // What the display shows of the whole dialog, for a person to look at.
    const QString pictures = QDir::temp().filePath(u"kestrova-screenshots"_s);
    QDir().mkpath(pictures);
    dialog->screen()->grabWindow(dialog->winId()).save(QDir(pictures).filePath(u"start-error-on-monitors.png"_s));
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 2) << "the message's area shows one colour";
}

// Runs the cases above on a display of two monitors managed by openbox.
TEST(MainWindowOnMonitorsDesktop, RunsTheMonitorCases) {
    if (QGuiApplication::platformName() == u"xcb") GTEST_SKIP() << "already on X11";
    host_testing::PrivateDesktop desktop(u"2304x800"_s);
    if (desktop.missingProgram()) GTEST_SKIP() << desktop.failure().toStdString();
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    QString error;
    ASSERT_TRUE(host_testing::setMonitors(desktop.display(), {}, kMonitorsSideBySide, &error)) << error.toStdString();

    // A window passed between the screens for ever keeps the cases from ending.
    const auto run = desktop.runCases(u"MainWindowOnMonitors.*"_s, QString::fromUtf16(kMonitorsDesktopVariable), 90000);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("SKIPPED")) << run.output.toStdString();
}

// The program itself on two monitors, its store emptied: the start error reaches the user
// and a termination signal ends it at once.
TEST(MainWindowOnMonitorsDesktop, TheProgramShowsItsStartErrorAndEndsPromptlyOnATerminationSignal) {
    if (QGuiApplication::platformName() == u"xcb") GTEST_SKIP() << "already on X11";
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(u"kestrova"_s);
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the program first: " << program.toStdString();
    host_testing::PrivateDesktop desktop(u"2304x800"_s);
    if (desktop.missingProgram()) GTEST_SKIP() << desktop.failure().toStdString();
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    QString error;
    ASSERT_TRUE(host_testing::setMonitors(desktop.display(), {}, kMonitorsSideBySide, &error)) << error.toStdString();

    // Everything the program reads or writes is in a folder of the test's own; no bus answers.
    QTemporaryDir sealed;
    const QDir root(sealed.path());
    for (const QString& sub : {u"home"_s, u"config"_s, u"data"_s, u"state"_s, u"cache"_s, u"run"_s, u"store"_s})
        ASSERT_TRUE(root.mkpath(sub));
    ASSERT_TRUE(QFile::setPermissions(root.filePath(u"run"_s),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QFile store(root.filePath(u"store/"_s + QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile)));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    QProcessEnvironment environment = desktop.environment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, root.filePath(u"data"_s));
    environment.insert(u"XDG_STATE_HOME"_s, root.filePath(u"state"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, root.filePath(u"cache"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + root.filePath(u"no-session-bus"_s));
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + root.filePath(u"no-system-bus"_s));
    QTcpServer portProbe;
    ASSERT_TRUE(portProbe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(portProbe.serverPort());
    portProbe.close();

    QProcess running;
    running.setProcessEnvironment(environment);
    running.start(program, {u"--data-dir"_s, root.filePath(u"store"_s), u"--http-port"_s, port});
    ASSERT_TRUE(running.waitForStarted(10000));
    QByteArray said;
    const bool errorSaid = waitFor(
        [&] {
            said += running.readAllStandardError();
            return said.contains("is damaged");
        },
        20000);
    // A second on screen: time for a window passed between the monitors to show it.
    runMonitorsEventsFor(std::chrono::milliseconds(1000));
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(running.processId()), SIGTERM);
    const bool ended = running.waitForFinished(10000);
    const qint64 took = sinceSignal.elapsed();
    if (!ended) {
        running.kill();
        running.waitForFinished(10000);
    }
    EXPECT_TRUE(errorSaid) << "the start error never came: " << said.toStdString();
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    EXPECT_LT(took, 3000) << "the program took " << took << " ms to end";
}

}  // namespace
