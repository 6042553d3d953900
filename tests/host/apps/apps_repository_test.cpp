/*
 * Runs real processes and desktop entry files through AppsRepository and checks which processes it
 * lists, under which names, and which one it ends. The fixture writes an entry whose Exec line
 * holds the probe's unique path, so a process running that path is expected under the entry's
 * Name. Tests that start a program through a shell, a script or setsid first wait on the process
 * table, because exec swaps the program some time after the start. The InstalledApps tests start
 * no process: they read folders of entries and check the parsed entries and the JSON built from
 * them.
 */
#include "host/apps/apps_repository.h"
#include "tests/host/apps/probe_process.h"
#include "tests/support/manual_clock.h"

#include "platform/core/error_codes.h"
#include "platform/value/value_json.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the missing parent folders, so a nested path such as vendor/game.desktop works. A failed
// ASSERT returns from this helper alone and the calling test goes on. The file is closed, and its
// text flushed, when the helper returns, so the caller can read the folder at once.
void writeDesktopEntry(const QString& path, const QString& body) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body.toUtf8());
}

class AppsRepositoryTest : public testing::Test {
protected:
    void SetUp() override {
        // The probe's path in Exec is what ties a running process to the name Sleepy Time. The
        // action group after it has a Name of its own: a reader that took keys from every group
        // would report that one instead.
        writeDesktopEntry(applications() + u"/probe.desktop"_s,
                          u"[Desktop Entry]\nType=Application\nName=Sleepy Time\nExec=\"%1\" 1000\n"
                          u"[Desktop Action quiet]\nName=Not the name\n"_s.arg(probe.path()));
    }

    QString applications() const { return probe.folder() + u"/applications"_s; }

    // Keeps just the applications under the fixture's name, so a test can count its probes exactly
    // whatever else is listed.
    std::vector<RunningApp> probes(const AppsRepository& repository) const {
        std::vector<RunningApp> found;
        for (const RunningApp& app : repository.running())
            if (app.name == u"Sleepy Time") found.push_back(app);
        return found;
    }

    // The order of these members matters: the terminator takes the clock, and the repository takes
    // the terminator and a folder inside the probe's. SetUp writes the entry after the repository
    // is built, so the tests rely on entries being read later than construction.
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    ProcessTerminator terminator{clock};
    host_testing::ProbeProgram probe;
    AppsRepository repository{terminator, {applications()}};
};

TEST_F(AppsRepositoryTest, NamesRunningApplicationsAfterTheirDesktopEntry) {
    const pid_t pid = pid_t(probe.start().processId());

    const auto found = probes(repository);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, pid);
    // The JSON is an array of bare names, so the application is looked up as a plain string value.
    const auto names = platform::parseJson(repository.runningApps());
    ASSERT_TRUE(names);
    EXPECT_NE(std::find(names->asList()->begin(), names->asList()->end(), platform::Value(u"Sleepy Time"_s)),
              names->asList()->end());
}

TEST_F(AppsRepositoryTest, ABackgroundProgramWithoutAShownEntryIsNeitherListedNorEnded) {
    // A copy of the probe that no entry starts, as a desktop's own parts and background
    // programs are; and the test program itself, which has no entry either.
    QTemporaryDir elsewhere;
    const QString background = elsewhere.filePath(u"kestrova-background-%1"_s.arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QFile::copy(probe.path(), background));
    QProcess& daemon = probe.start(background, {u"1000"_s});
    // The kernel keeps at most 15 characters of a process name, so this program is known to it as
    // kestrova-backgr. Asking for that name must find nothing: a name that comes from the kernel
    // and not from an entry does not count as an application.
    const QString kernelName = QFileInfo(background).fileName().left(15);

    for (const RunningApp& app : repository.running()) {
        EXPECT_NE(app.pid, pid_t(daemon.processId()));
        EXPECT_NE(app.pid, ::getpid());
    }
    const auto refused = repository.terminateRunningApp(kernelName);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, platform::errc::kNotFound);
    EXPECT_EQ(daemon.state(), QProcess::Running);
    // Ended here because the folder holding its program is removed when the test returns.
    daemon.kill();
    daemon.waitForFinished(5000);
}

TEST_F(AppsRepositoryTest, NeitherTheProgramItselfNorASessionLeaderIsListed) {
    // Entries that start this very program and a copy of the probe run as its own session.
    writeDesktopEntry(applications() + u"/self.desktop"_s,
                      u"[Desktop Entry]\nType=Application\nName=Itself\nExec=\"%1\"\n"_s.arg(
                          QCoreApplication::applicationFilePath()));
    const QString leaderProgram = probe.folder() + u"/kestrova-leader"_s;
    ASSERT_TRUE(QFile::copy(probe.path(), leaderProgram));
    // Both programs now have a shown entry that names their exact path, so a missing entry cannot
    // be what keeps them off the list.
    writeDesktopEntry(applications() + u"/leader.desktop"_s,
                      u"[Desktop Entry]\nType=Application\nName=Own Session\nExec=\"%1\" 1000\n"_s.arg(leaderProgram));
    // setsid runs the program in place, as the leader of a new session.
    const pid_t leader = pid_t(probe.start(u"setsid"_s, {leaderProgram, u"1000"_s}).processId());
    // A session leader is a process whose session id equals its own process id. Asking the
    // repository before this holds would test setsid or an ordinary process instead.
    ASSERT_TRUE(host_testing::waitUntil([&] {
        const auto process = ProcessTable::readOne(u"/proc"_s, leader);
        return process && process->executable == leaderProgram && process->sessionId == leader;
    }));

    // Judged by process id: other copies of the test program (other checkouts) may run.
    for (const RunningApp& app : repository.running()) {
        EXPECT_NE(app.pid, ::getpid()) << app.name.toStdString();
        EXPECT_NE(app.pid, leader) << app.name.toStdString();
        // Catches the entry being listed under some other process id, which the check above would
        // let through.
        EXPECT_NE(app.name, u"Own Session"_s);
    }
}

TEST(RunningApps, AnApplicationStartedByALauncherInItsOwnFolderGoesByItsEntrysName) {
    // As some browsers are installed: the entry starts a script that runs the real program
    // beside it, under another name.
    host_testing::ProbeProgram probe;
    QTemporaryDir application, applications;
    const QString program = application.filePath(u"real-program"_s);
    ASSERT_TRUE(QFile::copy(probe.path(), program));
    const QString launcher = application.filePath(u"launcher"_s);
    {
        QFile script(launcher);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // exec replaces the shell in place, so the process id of the launcher becomes that of the
        // real program.
        script.write(u"#!/bin/sh\nexec \"%1\" 1000\n"_s.arg(program).toUtf8());
    }
    QFile::setPermissions(launcher, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Exec names the launcher while the process runs real-program, so comparing the two paths
    // cannot give the name. What they share is the folder.
    writeDesktopEntry(applications.filePath(u"browser.desktop"_s),
                      u"[Desktop Entry]\nType=Application\nName=Web Browser\nExec=\"%1\" %U\n"_s.arg(launcher));

    QProcess& running = probe.start(launcher, {});
    const pid_t pid = pid_t(running.processId());
    ASSERT_TRUE(host_testing::waitUntil([&] {
        const auto process = ProcessTable::readOne(u"/proc"_s, pid);
        return process && process->executable == program;
    }));

    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())};
    ProcessTerminator terminator{clock};
    // The list gets a variable of its own because the repository is a temporary; the iterators
    // used below need a list that outlives it.
    const std::vector<RunningApp> apps = AppsRepository(terminator, {applications.path()}).running();
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const RunningApp& app) { return app.pid == pid; });
    ASSERT_NE(found, apps.end());
    EXPECT_EQ(found->name, u"Web Browser");
    running.kill();
    running.waitForFinished(5000);
}

TEST_F(AppsRepositoryTest, ListsAnApplicationOnceWhateverHelpersItStarts) {
    // The shell starts one probe and then becomes the probe itself: a parent and its
    // helper of one program.
    QProcess& app = probe.start(u"/bin/sh"_s, {u"-c"_s, u"%1 1000 & echo ready; exec %1 1000"_s.arg(probe.path())});
    const pid_t parent = pid_t(app.processId());
    // Both processes replace their shell with the probe a moment after starting.
    ASSERT_TRUE(host_testing::waitUntil([&] {
        const ProcessTable table = ProcessTable::read();
        const auto runsProbe = [&](const ProcessInfo& p) { return p.executable == probe.path(); };
        const ProcessInfo* self = table.find(parent);
        return self && runsProbe(*self) &&
               std::any_of(table.processes().begin(), table.processes().end(),
                           [&](const ProcessInfo& p) { return p.parentPid == parent && runsProbe(p); });
    }));

    const auto found = probes(repository);
    // Two processes now run the entry's program. They must count as one application, under the
    // parent's id and not the helper's.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, parent);
}

TEST_F(AppsRepositoryTest, EndsTheFirstApplicationOfExactlyThatName) {
    QProcess& first = probe.start();
    QProcess& second = probe.start();

    // Names are compared with their case, so this request must end neither probe.
    const auto wrongCase = repository.terminateRunningApp(u"sleepy time"_s);
    ASSERT_FALSE(wrongCase);
    EXPECT_EQ(wrongCase.error().code, platform::errc::kNotFound);

    ASSERT_TRUE(repository.terminateRunningApp(u"Sleepy Time"_s));
    // Both probes carry the same name; the one with the lower process id is taken as the first and
    // is the one expected to end.
    QProcess& older = first.processId() < second.processId() ? first : second;
    QProcess& younger = &older == &first ? second : first;
    ASSERT_TRUE(older.waitForFinished(5000));
    EXPECT_EQ(younger.state(), QProcess::Running);
    // waitForFinished has reaped the older probe, so it has left the process table and the younger
    // is the single one listed.
    EXPECT_EQ(probes(repository).size(), 1u);
}

TEST(InstalledApps, ListsTheShownApplicationsOfEveryDataFolder) {
    QTemporaryDir home, system;
    const QString homeApps = home.filePath(u"applications"_s), systemApps = system.filePath(u"applications"_s);
    writeDesktopEntry(homeApps + u"/editor.desktop"_s,
                      u"[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gedit %U\n"_s);
    // The user's own copy of an entry hides the system's, here by hiding it from menus.
    writeDesktopEntry(homeApps + u"/hidden.desktop"_s,
                      u"[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n"_s);
    // It has the same path below its folder as the hidden entry, and so the same id. The folder
    // given first wins, and its NoDisplay keeps this copy off the list too.
    writeDesktopEntry(systemApps + u"/hidden.desktop"_s, u"[Desktop Entry]\nType=Application\nName=Shown\nExec=x\n"_s);
    // The subfolder becomes part of the id: vendor/game.desktop turns into vendor-game.desktop.
    // The program is chess, because env and its assignment A=1 are passed over.
    writeDesktopEntry(systemApps + u"/vendor/game.desktop"_s,
                      u"[Desktop Entry]\nName=Chess\nType=Application\nExec=env A=1 chess\n"_s);
    writeDesktopEntry(systemApps + u"/link.desktop"_s, u"[Desktop Entry]\nType=Link\nName=A Link\nURL=x\n"_s);
    // Keys before the first group header belong to no group, so this file describes no
    // application.
    writeDesktopEntry(systemApps + u"/broken.desktop"_s, u"Name=Outside any group\nType=Application\nExec=x\n"_s);

    const auto entries = DesktopEntries::read({homeApps, systemApps});
    // Of the six files written two remain: both copies of hidden.desktop, the link and the broken
    // file drop out.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"Text Editor");
    EXPECT_EQ(entries[0].program, u"gedit");
    EXPECT_EQ(entries[1].id, u"vendor-game.desktop");
    EXPECT_EQ(entries[1].program, u"chess");

    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())};
    ProcessTerminator terminator{clock};
    const auto json = platform::parseJson(AppsRepository(terminator, {homeApps, systemApps}).installedApps());
    ASSERT_TRUE(json);
    const platform::Value& editor = (*json->asList())[0];
    // The id is made from the full path of the entry file, so entries with the same file name in
    // different folders get different ids.
    EXPECT_EQ(editor[u"id"], platform::Value(md5Hex(entries[0].path.toUtf8())));
    EXPECT_EQ(editor[u"macInstalled"][u"path"], platform::Value(entries[0].path));
    EXPECT_EQ(editor[u"macInstalled"][u"displayName"], platform::Value(u"Text Editor"_s));
    EXPECT_EQ(editor.asMap()->keys(), (QList<QString>{u"id"_s, u"macInstalled"_s}));

    // A folder that does not exist counts as empty and gives an empty array, not a failure.
    EXPECT_EQ(AppsRepository(terminator, {home.filePath(u"none"_s)}).installedApps(), u"[]");
}

TEST(InstalledApps, IdentifiesAnEntryByTheMd5OfItsPath) {
    EXPECT_EQ(md5Hex(""), u"d41d8cd98f00b204e9800998ecf8427e");
    // An MD5 digest has 16 bytes written as two hexadecimal digits each, so the id has 32
    // characters however long the path is.
    EXPECT_EQ(md5Hex("/usr/share/applications/org.gnome.gedit.desktop").size(), 32);
}

}  // namespace
