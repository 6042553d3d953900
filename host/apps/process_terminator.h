#pragma once

#include "host/apps/termination_policy.h"
#include "platform/core/clock.h"
#include "platform/core/expected.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

// Ends a process by its id: SIGTERM first, SIGKILL once the grace period has passed and
// it still runs. The process is held by a pidfd from the first check to the last signal,
// so a pid that the system hands to a new process in between is never signalled.
class ProcessTerminator : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{3000};

    ProcessTerminator(const platform::Clock& clock, TerminationPolicy policy = TerminationPolicy(),
                      std::chrono::milliseconds grace = kDefaultGrace, QString procRoot = QStringLiteral("/proc"),
                      QObject* parent = nullptr);
    ~ProcessTerminator() override;

    // Sends SIGTERM. Fails with "not-found" when no such process runs, or when
    // `expectedStartTime` is given and the process under that id started at another
    // time (the id was handed to a new process since it was listed), and with
    // "permission-denied" when the policy protects it (nothing is sent then).
    platform::Expected<void> terminate(pid_t pid, std::optional<quint64> expectedStartTime = std::nullopt);

    // Sends SIGKILL to every process whose grace period is over and that still runs.
    // The grace timer calls it; tests call it after moving their clock.
    void killOverdue();

    // Which processes it will not end.
    const TerminationPolicy& policy() const { return policy_; }

    // Processes that were sent SIGTERM and are waited for.
    qsizetype pendingCount() const { return qsizetype(pending_.size()); }

private:
    struct Pending {
        int pidfd;
        qint64 killAtMillis;
    };
    void scheduleNextCheck();

    const platform::Clock& clock_;
    TerminationPolicy policy_;
    std::chrono::milliseconds grace_;
    QString procRoot_;
    std::vector<Pending> pending_;
    QTimer graceTimer_;
};
