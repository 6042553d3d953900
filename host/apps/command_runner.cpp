/*
 * Blocks the caller while a program runs, alternating waits of at most 100 ms with reads of its
 * output. A normal exit gives a result even when the exit code is nonzero.
 */
#include "host/apps/command_runner.h"

#include "platform/core/error_codes.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

using namespace Qt::StringLiterals;

platform::Expected<CommandRunner::Output> CommandRunner::run(const QString& program, const QStringList& arguments,
                                                             std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(int(timeout.count())))
        return platform::Error{platform::errc::kUnavailable, u"could not start "_s + program};

    Output output;
    // With 10 bytes of room left, a 50-byte chunk adds 10; after that, chunks are still read but
    // dropped.
    const auto keep = [&output](const QByteArray& chunk) {
        output.text.append(chunk.first(std::min(chunk.size(), kMaxOutputBytes - output.text.size())));
    };
    // Counted from after the start, which had its own wait of up to the same length.
    const QDeadlineTimer deadline(timeout);
    // Drained slice by slice, so a program that writes more than the limit is not kept whole.
    while (!process.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 0, 100)))) {
        keep(process.readAll());
        // waitForFinished also returns false once the process has already ended, which must not be
        // reported as a time-out.
        if (process.state() == QProcess::NotRunning) break;
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(1000);
            return platform::Error{platform::errc::kDeadlineExceeded, program + u" did not finish in time"_s};
        }
    }
    keep(process.readAll());
    if (process.exitStatus() == QProcess::CrashExit)
        return platform::Error{platform::errc::kUnavailable, program + u" ended abnormally"_s};
    output.exitCode = process.exitCode();
    return output;
}
