/*
 * Reads the kernel's status text for the running process and picks the resident size out of it,
 * with the parsing kept apart from the file access.
 */
#include "host/process_memory.h"

#include <QFile>
#include <QList>

std::optional<qint64> residentMemoryKibFromStatus(const QByteArray& statusText) {
    for (const QByteArray& line : statusText.split('\n')) {
        if (!line.startsWith("VmRSS:")) continue;
        // "VmRSS:     12345 kB"
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        // For the line above, simplified() collapses the padding and the split gives "12345" and
        // "kB"; another unit or shape yields nothing.
        if (parts.size() != 2 || parts[1] != "kB") return std::nullopt;
        bool ok = false;
        const qint64 kib = parts[0].toLongLong(&ok);
        if (!ok || kib < 0) return std::nullopt;
        return kib;
    }
    return std::nullopt;
}

std::optional<qint64> residentMemoryKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    // The file is small; a bound keeps a strange one from costing much.
    return residentMemoryKibFromStatus(status.read(64 * 1024));
}
