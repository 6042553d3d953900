/*
 * Checks the rules on which processes may be ended against a made-up process table, so no real
 * process is started or signalled. Each case asks about one target, and a returned reason means
 * that it is refused. The answers follow from the ids, parents, sessions and programs in the
 * table, so its rows and the cases have to change together.
 */
#include "host/apps/termination_policy.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace Qt::StringLiterals;

namespace {

// init (1) → the desktop session (100, leads its session) → a launcher (200) → the host
// (300) → an application (400); a kernel thread (2) with its worker (90); another user's
// process (500); an application whose parent ended (410); another copy of the host's
// program (420).
ProcessTable terminationPolicyTable() {
    // The kernel threads carry the user's own id, 1000, so a check of the user alone would let
    // them through. Rows 410 and 420 differ, apart from their ids, just in the program they run,
    // so that alone decides between them.
    return ProcessTable({
        {.pid = 1, .parentPid = 0, .sessionId = 1, .uid = 0},
        {.pid = 2, .parentPid = 0, .sessionId = 0, .uid = 1000, .kernelThread = true},
        {.pid = 90, .parentPid = 2, .sessionId = 0, .uid = 1000, .kernelThread = true},
        {.pid = 100, .parentPid = 1, .sessionId = 100, .uid = 1000},
        {.pid = 200, .parentPid = 100, .sessionId = 100, .uid = 1000},
        {.pid = 300, .parentPid = 200, .sessionId = 100, .uid = 1000, .executable = u"/usr/bin/kestrova"_s},
        {.pid = 400, .parentPid = 300, .sessionId = 100, .uid = 1000},
        {.pid = 410, .parentPid = 1, .sessionId = 100, .uid = 1000, .executable = u"/usr/bin/editor"_s},
        {.pid = 420, .parentPid = 1, .sessionId = 100, .uid = 1000, .executable = u"/usr/bin/kestrova"_s},
        {.pid = 500, .parentPid = 1, .sessionId = 450, .uid = 0},
    });
}

struct TerminationPolicyCase {
    const char* label;
    pid_t target;
    bool refused;
};

class TerminationPolicyTest : public testing::TestWithParam<TerminationPolicyCase> {};

TEST_P(TerminationPolicyTest, EndsOnlyTheUsersOwnApplications) {
    // The host is process 300 and the user is 1000, as in the table.
    const TerminationPolicy policy(300, 1000);
    const ProcessTable table = terminationPolicyTable();
    // The result of find() is used directly, so every target in the cases needs a row in the
    // table.
    const auto reason = policy.refusal(*table.find(GetParam().target), table);
    EXPECT_EQ(reason.has_value(), GetParam().refused) << GetParam().label;
}

// Being above the host protects a process, being below it does not: 200 is the host's parent and
// is refused, 400 is its child and may be ended. 100 is an ancestor as well, and its session id
// equals its process id.
INSTANTIATE_TEST_SUITE_P(Targets, TerminationPolicyTest,
                         testing::Values(TerminationPolicyCase{"init", 1, true},
                                         TerminationPolicyCase{"kernel_thread", 2, true},
                                         TerminationPolicyCase{"kernel_worker", 90, true},
                                         TerminationPolicyCase{"desktop_session", 100, true},
                                         TerminationPolicyCase{"launcher_of_the_host", 200, true},
                                         TerminationPolicyCase{"the_host_itself", 300, true},
                                         TerminationPolicyCase{"another_users_process", 500, true},
                                         TerminationPolicyCase{"another_copy_of_the_program", 420, true},
                                         TerminationPolicyCase{"an_application", 400, false},
                                         TerminationPolicyCase{"an_orphaned_application", 410, false}),
                         [](const testing::TestParamInfo<TerminationPolicyCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
