/*
 * Asks a process to exit and forces it later if it does not, signalling through a pidfd rather
 * than the bare pid. terminate opens the handle, checks a fresh process table and the policy,
 * sends SIGTERM and queues the handle with a deadline in pending_. scheduleNextCheck arms the
 * single-shot timer for the earliest deadline, and killOverdue closes finished or overdue entries
 * and arms it again. A queued handle belongs to pending_ until killOverdue or the destructor
 * closes it.
 */
#include "host/apps/process_terminator.h"

#include "platform/core/error_codes.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

int openProcessHandle(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

bool signalProcessHandle(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// A pidfd becomes readable once its process has exited (a zombie included).
bool processHandleEnded(int pidfd) {
    pollfd watch{pidfd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
}

}  // namespace

ProcessTerminator::ProcessTerminator(const platform::Clock& clock, TerminationPolicy policy,
                                     std::chrono::milliseconds grace, QString procRoot, QObject* parent)
    : QObject(parent), clock_(clock), policy_(policy), grace_(grace), procRoot_(std::move(procRoot)) {
    graceTimer_.setSingleShot(true);
    connect(&graceTimer_, &QTimer::timeout, this, &ProcessTerminator::killOverdue);
}

ProcessTerminator::~ProcessTerminator() {
    // Closing the handles sends nothing: a process still in its grace period gets no SIGKILL once
    // this object is gone.
    for (const Pending& pending : pending_) ::close(pending.pidfd);
}

platform::Expected<void> ProcessTerminator::terminate(pid_t pid, std::optional<quint64> expectedStartTime) {
    const platform::Error notRunning{platform::errc::kNotFound, u"no such process"_s};
    if (pid <= 0) return notRunning;
    const int pidfd = openProcessHandle(pid);
    if (pidfd < 0) return notRunning;

    const ProcessTable table = ProcessTable::read(procRoot_);
    const ProcessInfo* target = table.find(pid);
    // The handle was opened before the read; if its process still runs, the pid was not
    // reused in between and the read describes that process. (Asked by polling the handle:
    // a probe signal would be refused for another user's process, which does run.)
    if (!target || processHandleEnded(pidfd) || (expectedStartTime && target->startTime != *expectedStartTime)) {
        ::close(pidfd);
        return notRunning;
    }
    if (const auto reason = policy_.refusal(*target, table)) {
        ::close(pidfd);
        return platform::Error{platform::errc::kPermissionDenied, u"will not end "_s + *reason};
    }
    if (!signalProcessHandle(pidfd, SIGTERM)) {
        ::close(pidfd);
        return platform::Error{platform::errc::kPermissionDenied, u"the system refused the signal"_s};
    }
    // From here pending_ owns the handle; the failing exits above close it themselves.
    pending_.push_back({pidfd, clock_.nowMillis() + grace_.count()});
    scheduleNextCheck();
    return {};
}

void ProcessTerminator::killOverdue() {
    const qint64 now = clock_.nowMillis();
    std::erase_if(pending_, [now](const Pending& pending) {
        const bool ended = processHandleEnded(pending.pidfd);
        // Kept while it runs and its deadline is ahead: with a deadline of 5000, a check at 4999
        // keeps it and one at 5000 kills it.
        if (!ended && pending.killAtMillis > now) return false;
        if (!ended) signalProcessHandle(pending.pidfd, SIGKILL);
        ::close(pending.pidfd);
        return true;
    });
    scheduleNextCheck();
}

void ProcessTerminator::scheduleNextCheck() {
    if (pending_.empty()) {
        graceTimer_.stop();
        return;
    }
    const auto next = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        return a.killAtMillis < b.killAtMillis;
    });
    // An overdue deadline gives a wait of 0, and a clock set back cannot stretch the wait past the
    // grace period.
    graceTimer_.start(int(std::clamp<qint64>(next->killAtMillis - clock_.nowMillis(), 0, grace_.count())));
}
