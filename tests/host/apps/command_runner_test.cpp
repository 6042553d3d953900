/*
 * Runs real system programs through CommandRunner::run and checks what comes back. A program that
 * runs to its end gives its output and exit code, even when that code is not zero; an error means
 * that it overran its time-out or could not be started.
 */
#include "host/apps/command_runner.h"

#include "platform/core/error_codes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(CommandRunner, PassesArgumentsAsTheyAreWithoutAShellReadingThem) {
    const auto output = CommandRunner::run(u"/bin/echo"_s, {u"a; touch /tmp/x"_s, u"$(id)"_s}, std::chrono::seconds(5));
    ASSERT_TRUE(output);
    // echo joins its two arguments with one space. A shell would have split the first at the
    // semicolon and replaced the second with the output of id.
    EXPECT_EQ(output->text, "a; touch /tmp/x $(id)\n");
    EXPECT_EQ(output->exitCode, 0);

    const auto failing =
        CommandRunner::run(u"/bin/sh"_s, {u"-c"_s, u"echo oops >&2; exit 3"_s}, std::chrono::seconds(5));
    ASSERT_TRUE(failing);
    // Standard error arrives in the same text as standard output.
    EXPECT_EQ(failing->text, "oops\n");
    EXPECT_EQ(failing->exitCode, 3);
}

TEST(CommandRunner, EndsAProgramThatOutlivesItsTimeOut) {
    const auto result = CommandRunner::run(u"/bin/sleep"_s, {u"30"_s}, std::chrono::milliseconds(50));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, platform::errc::kDeadlineExceeded);
}

TEST(CommandRunner, FailsClearlyWhenTheProgramIsMissing) {
    const auto result = CommandRunner::run(u"/nonexistent/program"_s, {}, std::chrono::seconds(5));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, platform::errc::kUnavailable);
}

TEST(CommandRunner, KeepsAtMostTheOutputLimit) {
    const auto output =
        CommandRunner::run(u"/usr/bin/head"_s, {u"-c"_s, u"3000000"_s, u"/dev/zero"_s}, std::chrono::seconds(10));
    ASSERT_TRUE(output);
    // Output past the limit is dropped without turning the run into an error.
    EXPECT_EQ(output->text.size(), CommandRunner::kMaxOutputBytes);
}

}  // namespace
