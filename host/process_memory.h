#pragma once

#include <QByteArray>

#include <optional>

// The program's resident memory in whole KiB, from /proc/self/status; empty when it
// cannot be read.
std::optional<qint64> residentMemoryKib();
// The "VmRSS" line of a /proc status text, in KiB.
std::optional<qint64> residentMemoryKibFromStatus(const QByteArray& statusText);
