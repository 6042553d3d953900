#pragma once

#include "host/apps/process_table.h"

#include <QString>

#include <sys/types.h>
#include <unistd.h>
#include <optional>

// Which processes the host may end: only the user's own applications. Never the host
// itself (nor another copy of its program) or the processes that started it (its launcher, the relaunch agent's
// manager, the desktop session above them), never a session leader (the desktop session, a login shell), never init or
// a kernel thread, never another user's process.
class TerminationPolicy {
public:
    explicit TerminationPolicy(pid_t ownPid = ::getpid(), uid_t ownUid = ::getuid())
        : ownPid_(ownPid), ownUid_(ownUid) {}

    // Why the target must not be ended, or nothing when it may be.
    std::optional<QString> refusal(const ProcessInfo& target, const ProcessTable& table) const;

private:
    pid_t ownPid_;
    uid_t ownUid_;
};
