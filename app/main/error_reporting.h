#pragma once

#include <QObject>
#include <QString>

#include <exception>

namespace platform {
class CrashReporter;
}

// Where the App's errors go while it runs: every message of the process as one console
// line ("LEVEL: yyyy-MM-dd hh:mm:ss.zzz[uuu]: message"), and errors, after the filters,
// into the crash sink. Installed by the start; the previous handlers come back when it
// goes. Messages from other threads are reported on the thread that owns it.
class ErrorReporting : public QObject {
    Q_OBJECT
public:
    // `sending` is false in the "local" build: nothing is sent then.
    ErrorReporting(platform::CrashReporter* reporter, bool sending, QObject* parent = nullptr);
    ~ErrorReporting() override;

    // Takes over the process's message handler and the handler of uncaught exceptions.
    void install();

    // Sends one error when the filters let it through; true when it was sent.
    bool report(const QString& error, const QString& stack = {}, bool fatal = false);

    // Whether an error is dropped before reporting: the back end's permission-denied,
    // not-found and unauthorized refusals, and socket failures (none of them the App's
    // fault); every error in the "local" build.
    static bool isDropped(const QString& error, bool localBuild);

    // The console line of a message written at `micros` (microseconds since the epoch),
    // in this computer's time zone.
    static QString consoleLine(QtMsgType type, qint64 micros, const QString& message);

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    [[noreturn]] static void handleTermination();

    platform::CrashReporter* reporter_;
    bool sending_;
    bool installed_ = false;
    QtMessageHandler previousHandler_ = nullptr;
    std::terminate_handler previousTermination_ = nullptr;
};
