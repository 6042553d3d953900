#include "host/apps/termination_policy.h"

using namespace Qt::StringLiterals;

std::optional<QString> TerminationPolicy::refusal(const ProcessInfo& target, const ProcessTable& table) const {
    if (target.pid <= 1 || target.kernelThread || target.parentPid == 0) return u"a system process"_s;
    if (target.uid != ownUid_) return u"another user's process"_s;
    if (target.pid == ownPid_) return u"the program itself"_s;
    // Another copy of the program (one starting while this one runs) is the program too.
    if (const ProcessInfo* self = table.find(ownPid_);
        self && !self->executable.isEmpty() && target.executable == self->executable)
        return u"the program itself"_s;
    if (target.pid == target.sessionId) return u"a session leader"_s;
    // Walk up from the host; a bound guards against a looping (damaged) table.
    pid_t ancestor = ownPid_;
    for (int depth = 0; depth < 4096 && ancestor > 1; ++depth) {
        const ProcessInfo* process = table.find(ancestor);
        if (!process) break;
        ancestor = process->parentPid;
        if (ancestor == target.pid) return u"a process the program was started by"_s;
    }
    return std::nullopt;
}
