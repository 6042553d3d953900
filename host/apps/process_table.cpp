#include "host/apps/process_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The kernel marks its own threads with this flag in the stat line's flags field.
constexpr quint64 kProcessTableKernelThreadFlag = 0x00200000;
// /proc files are small; a bound keeps a strange one from costing memory.
constexpr qint64 kProcessTableMaxFileBytes = 64 * 1024;

QByteArray readProcessFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(kProcessTableMaxFileBytes);
}

}  // namespace

std::optional<ProcessInfo> ProcessTable::readOne(const QString& procRoot, pid_t pid) {
    const QString folder = procRoot + u'/' + QString::number(pid);
    struct stat owner {};
    if (::stat(QFile::encodeName(folder).constData(), &owner) != 0) return std::nullopt;

    // "pid (comm) state ppid pgrp session ...": the name may hold spaces and brackets,
    // so the fields start after the last ')'.
    const QByteArray stat = readProcessFile(folder + u"/stat"_s);
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).trimmed().split(' ');
    // Field 3 of the line (state) is index 0 here; start time is field 22.
    if (fields.size() < 20) return std::nullopt;

    ProcessInfo info;
    info.pid = pid;
    info.uid = owner.st_uid;
    info.command = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    info.parentPid = pid_t(fields[1].toLong());
    info.sessionId = pid_t(fields[3].toLong());
    info.kernelThread = (fields[6].toULongLong() & kProcessTableKernelThreadFlag) != 0;
    info.startTime = fields[19].toULongLong();
    info.executable = QFileInfo(folder + u"/exe"_s).symLinkTarget();
    for (const QByteArray& argument : readProcessFile(folder + u"/cmdline"_s).split('\0'))
        if (!argument.isEmpty()) info.arguments.append(QString::fromUtf8(argument));
    return info;
}

ProcessTable::ProcessTable(std::vector<ProcessInfo> processes) : processes_(std::move(processes)) {
    std::sort(processes_.begin(), processes_.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
}

ProcessTable ProcessTable::read(const QString& procRoot) {
    std::vector<ProcessInfo> processes;
    const QStringList names = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool isNumber = false;
        const long pid = name.toLong(&isNumber);
        if (!isNumber || pid <= 0) continue;
        // A process may end between the listing and the read; it is simply not there.
        if (auto info = readOne(procRoot, pid_t(pid))) processes.push_back(std::move(*info));
    }
    return ProcessTable(std::move(processes));
}

const ProcessInfo* ProcessTable::find(pid_t pid) const {
    const auto it = std::lower_bound(processes_.begin(), processes_.end(), pid,
                                     [](const ProcessInfo& p, pid_t wanted) { return p.pid < wanted; });
    return it != processes_.end() && it->pid == pid ? &*it : nullptr;
}
