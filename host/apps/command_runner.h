#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// Runs an external program with an argument list (never a command line that a shell
// parses) and waits for it, bounded by a time-out. Standard output and standard error
// come back together, cut at a size limit, so a chatty or stuck program cannot hold the
// host.
class CommandRunner {
public:
    struct Output {
        int exitCode = 0;
        QByteArray text;  // standard output and error, merged, at most kMaxOutputBytes
    };

    static constexpr qsizetype kMaxOutputBytes = 1 << 20;

    // Fails with "unavailable" when the program cannot be started or crashes, and with
    // "deadline-exceeded" (after killing it) when it outlives the time-out.
    static platform::Expected<Output> run(const QString& program, const QStringList& arguments,
                                          std::chrono::milliseconds timeout);
};
