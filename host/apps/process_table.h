#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <optional>
#include <vector>

// One process as /proc shows it.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parentPid = 0;
    pid_t sessionId = 0;
    uid_t uid = 0;          // the effective owner
    quint64 startTime = 0;  // clock ticks after boot; tells a reused pid from the old process
    bool kernelThread = false;
    QString command;        // the kernel's short name (comm)
    QString executable;     // the resolved executable, "" when it cannot be read
    QStringList arguments;  // the command line, empty for kernel threads
};

// A snapshot of the processes under a /proc folder. Each call reads afresh; nothing is
// cached between calls.
class ProcessTable {
public:
    ProcessTable() = default;
    explicit ProcessTable(std::vector<ProcessInfo> processes);

    static ProcessTable read(const QString& procRoot = QStringLiteral("/proc"));
    static std::optional<ProcessInfo> readOne(const QString& procRoot, pid_t pid);

    const std::vector<ProcessInfo>& processes() const { return processes_; }
    const ProcessInfo* find(pid_t pid) const;

private:
    std::vector<ProcessInfo> processes_;
};
