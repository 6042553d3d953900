// The built program on a display of the test's own (Xvfb, managed by openbox), started as
// a user starts it: a copy whose start fails leaves the screens and the keyboard alone, and
// a copy on another data folder cannot take the log-in entry from the family's folder.

#include "host/autostart/launch_at_login.h"
#include "host/lock/lock_state_file.h"
#include "tests/host/lock/private_x_server.h"
#include "tests/host/lock/x11_grab_probe.h"
#include "tests/host/support/program_run.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Waits for `done` for at most `milliseconds`, running the event loop (which reads the
// program's output) meanwhile.
template <typename Done>
bool waitOnDisplay(Done done, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class ProgramOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
        if (QStandardPaths::findExecutable(u"openbox"_s).isEmpty()) GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(program.ready());
        display = startPrivateXServer(xvfb, {u"1280x800x24"_s});
        ASSERT_FALSE(display.isEmpty());
        program.environment().insert(u"DISPLAY"_s, display);
        QProcessEnvironment managerEnvironment = program.environment();
        managerEnvironment.insert(u"HOME"_s, managerHome.path());
        managerEnvironment.insert(u"XDG_CONFIG_HOME"_s, managerHome.path());
        manager.setProcessEnvironment(managerEnvironment);
        manager.setProcessChannelMode(QProcess::MergedChannels);
        // It runs the start-up command once it manages windows.
        const QString ready = QDir(managerHome.path()).filePath(u"ready"_s);
        manager.start(u"openbox"_s, {u"--sm-disable"_s, u"--startup"_s, u"touch "_s + ready});
        ASSERT_TRUE(manager.waitForStarted(10000));
        ASSERT_TRUE(waitOnDisplay([&] { return QFileInfo::exists(ready); }, 15000));
        // The probe is another client of the same display.
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toLocal8Bit());
        otherClient = std::make_unique<host_testing::X11GrabProbe>();
        qputenv("DISPLAY", before);
        ASSERT_TRUE(otherClient->connected());
    }
    void TearDown() override {
        program.end();
        otherClient.reset();
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            manager.waitForFinished(10000);
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(10000);
        }
    }

    QString folder(const QString& name) const { return QDir(program.home()).filePath(name); }
    // A loopback port that was free a moment ago.
    static quint16 freePort() {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    QString output() { return QString::fromLocal8Bit(program.process().readAllStandardOutput()); }

    ProgramRun program;
    QProcess xvfb;
    QProcess manager;
    QTemporaryDir managerHome;
    QString display;
    std::unique_ptr<host_testing::X11GrabProbe> otherClient;
};

// The App locked its family's screens and the program was ended; this start on that folder
// fails (its port is taken): it shows only its error, the keyboard stays free, and the
// lock is still there for the next start that succeeds.
TEST_F(ProgramOnDisplay, ACopyThatCannotStartLeavesTheScreensAndTheKeyboardAlone) {
    const QString family = folder(u"family"_s);
    ASSERT_TRUE(QDir().mkpath(family));
    QFile boot(u"/proc/sys/kernel/random/boot_id"_s);
    ASSERT_TRUE(boot.open(QIODevice::ReadOnly));
    const LockStateFile kept(
        LockStateFile::pathFor(QDir(program.runtimeFolder()).filePath(u"kestrova"_s), family),
        QString::fromLatin1(boot.read(64)).trimmed() + u'/' + QString::fromLatin1(ProgramRun::kSessionId));
    ASSERT_TRUE(kept.setLocked(true));
    QTcpServer portTaken;
    ASSERT_TRUE(portTaken.listen(QHostAddress::LocalHost, 0));

    program.start({u"--data-dir"_s, family, u"--http-port"_s, QString::number(portTaken.serverPort())});
    ASSERT_TRUE(waitOnDisplay([&] { return program.standardError().contains(u"is using port"_s); }, 30000))
        << program.standardError().toStdString();
    // A lock put back would hold the keyboard from the window's first showing on.
    const QDeadlineTimer watching(1500);
    while (!watching.hasExpired()) {
        ASSERT_EQ(otherClient->keyboardHeldElsewhere(), false) << "the failed copy holds the keyboard";
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(program.process().state(), QProcess::Running) << "its dialog waits to be read";
    EXPECT_TRUE(kept.lockedInThisSession());
}

// The family's copy runs on its folder (or a parent is signed in there) and the log-in
// entry starts it; a copy started on another folder must not point the entry away.
struct EntryTakeOverCase {
    const char* name;
    bool familyHeld;
    bool familySignedIn;
    bool entryMoves;
};

class ProgramEntryTakeOver : public ProgramOnDisplay, public testing::WithParamInterface<EntryTakeOverCase> {};

TEST_P(ProgramEntryTakeOver, MovesTheLogInEntryOnlyAwayFromAFolderNobodyUses) {
    const EntryTakeOverCase& c = GetParam();
    const QString family = folder(u"family"_s);
    const QString elsewhere = folder(u"x"_s);
    ASSERT_TRUE(QDir().mkpath(family));
    QProcess owner;
    if (c.familyHeld) {
        // Its lock file names a live process, as a running copy's does.
        owner.start(u"sleep"_s, {u"60"_s});
        ASSERT_TRUE(owner.waitForStarted());
        QFile lock(QDir(family).filePath(u"data-folder.lock"_s));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(u"%1\nsleep\n%2\n"_s.arg(owner.processId()).arg(QSysInfo::machineHostName()).toUtf8());
    }
    if (c.familySignedIn) {
        ASSERT_TRUE(QDir().mkpath(QDir(family).filePath(u"auth"_s)));
        QFile session(QDir(family).filePath(u"auth/session.json"_s));
        ASSERT_TRUE(session.open(QIODevice::WriteOnly));
        session.write(R"({"uid":"ann","refreshToken":"r","provider":"password","authTime":1})");
    }
    const LaunchAtLogin entry(QDir(program.configFolder()).filePath(u"autostart"_s), ProgramRun::programPath(), family);
    ASSERT_TRUE(entry.enable());

    program.start({u"--data-dir"_s, elsewhere, u"--http-port"_s, QString::number(freePort())});
    QString said;
    // The copy either says why it keeps the entry or moves it.
    ASSERT_TRUE(waitOnDisplay(
        [&] {
            said += output();
            return said.contains(u"log-in entry keeps"_s) || entry.entryDataFolder({}) != family;
        },
        30000))
        << said.toStdString() << program.standardError().toStdString();
    EXPECT_EQ(entry.entryDataFolder({}), c.entryMoves ? elsewhere : family) << said.toStdString();
    owner.kill();
    owner.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Families, ProgramEntryTakeOver,
                         testing::Values(EntryTakeOverCase{"FamilysCopyRuns", true, false, false},
                                         EntryTakeOverCase{"ParentSignedIn", false, true, false},
                                         EntryTakeOverCase{"FolderNobodyUses", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
