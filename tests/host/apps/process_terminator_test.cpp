/*
 * Sends real signals to probe processes through ProcessTerminator and checks which requests it
 * accepts and what follows. An accepted terminate() sends SIGTERM and leaves the process pending;
 * killOverdue() then forgets what has ended and kills what has outlived the grace period. The
 * grace period runs on a manual clock and passes only when a test advances it, while waiting for a
 * process to end takes real time.
 */
#include "host/apps/process_terminator.h"
#include "tests/host/apps/probe_process.h"
#include "tests/support/manual_clock.h"

#include "platform/core/error_codes.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

class ProcessTerminatorTest : public testing::Test {
protected:
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    ProcessTerminator terminator{clock, TerminationPolicy(), std::chrono::seconds(5)};
    host_testing::ProbeProgram probe;

    // Signal 0 is not delivered; kill() just reports whether the process exists. A child that
    // ended but has not been reaped still counts as existing.
    static bool stillRuns(const QProcess& process) { return ::kill(pid_t(process.processId()), 0) == 0; }
};

TEST_F(ProcessTerminatorTest, EndsAnApplicationWithSigterm) {
    QProcess& app = probe.start();
    ASSERT_TRUE(terminator.terminate(pid_t(app.processId())));
    ASSERT_TRUE(app.waitForFinished(5000));
    // sleep has no handler for SIGTERM, so the signal itself ends it, and QProcess reports that as
    // a crash.
    EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);

    terminator.killOverdue();  // it ended on its own: nothing left to wait for
    EXPECT_EQ(terminator.pendingCount(), 0);
}

TEST_F(ProcessTerminatorTest, KillsAnApplicationThatIgnoresSigtermOnceTheGracePeriodIsOver) {
    // An ignored signal stays ignored across exec, so the probe that replaces the shell ignores
    // SIGTERM too. The trap is set before ready is printed; without waiting for that word, the
    // signal could arrive first and end the shell.
    QProcess& stubborn =
        probe.start(u"/bin/sh"_s, {u"-c"_s, u"trap '' TERM; echo ready; exec "_s + probe.path() + u" 1000"_s});
    stubborn.setReadChannel(QProcess::StandardOutput);
    ASSERT_TRUE(stubborn.waitForReadyRead(5000));

    ASSERT_TRUE(terminator.terminate(pid_t(stubborn.processId())));
    // One millisecond short of the 5000 of the grace period. The step below reaches 5000 exactly,
    // which already counts as over.
    clock.advance(std::chrono::milliseconds(4999));
    terminator.killOverdue();
    EXPECT_TRUE(stillRuns(stubborn));
    EXPECT_EQ(terminator.pendingCount(), 1);

    clock.advance(std::chrono::milliseconds(1));
    terminator.killOverdue();
    ASSERT_TRUE(stubborn.waitForFinished(5000));
    EXPECT_EQ(terminator.pendingCount(), 0);
}

TEST_F(ProcessTerminatorTest, NeverEndsTheProgramItsStarterOrASessionLeader) {
    // setsid makes a session and then runs the shell, so "ready" means the session exists.
    QProcess& leader =
        probe.start(u"/usr/bin/setsid"_s, {u"/bin/sh"_s, u"-c"_s, u"echo ready; exec "_s + probe.path() + u" 1000"_s});
    ASSERT_TRUE(leader.waitForReadyRead(5000));

    // The error is permission denied and not not-found, so a caller can tell a protected process
    // from one that is gone.
    for (const pid_t protectedPid : {::getpid(), ::getppid(), pid_t(leader.processId()), pid_t(1)}) {
        const auto refused = terminator.terminate(protectedPid);
        ASSERT_FALSE(refused) << protectedPid;
        EXPECT_EQ(refused.error().code, platform::errc::kPermissionDenied);
    }
    EXPECT_TRUE(stillRuns(leader));
    EXPECT_EQ(terminator.pendingCount(), 0);
}

TEST_F(ProcessTerminatorTest, LeavesAloneAProcessThatIsNotTheOneListedUnderItsId) {
    // The id of a listed application that ended may have gone to another process since:
    // a start time that differs means the process is not the one that was listed.
    QProcess& other = probe.start();
    const pid_t pid = pid_t(other.processId());
    const auto listed = ProcessTable::readOne(u"/proc"_s, pid);
    ASSERT_TRUE(listed);

    const auto refused = terminator.terminate(pid, listed->startTime + 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, platform::errc::kNotFound);
    EXPECT_TRUE(stillRuns(other));
    EXPECT_EQ(terminator.pendingCount(), 0);

    // The same id is accepted with its true start time, so the start time alone caused the refusal
    // above.
    EXPECT_TRUE(terminator.terminate(pid, listed->startTime));
    EXPECT_TRUE(other.waitForFinished(5000));
}

TEST_F(ProcessTerminatorTest, AnswersNotFoundForAProcessThatDoesNotRun) {
    QProcess& ended = probe.start();
    const pid_t pid = pid_t(ended.processId());
    ended.kill();
    // Waiting reaps the child. Until then its id would stay in the process table although the
    // program has ended.
    ASSERT_TRUE(ended.waitForFinished(5000));

    // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
    // may reach it as a target.
    for (const pid_t gone : {pid, pid_t(0), pid_t(-1)}) {
        const auto result = terminator.terminate(gone);
        ASSERT_FALSE(result) << gone;
        EXPECT_EQ(result.error().code, platform::errc::kNotFound);
    }
}

}  // namespace
