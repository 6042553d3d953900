/*
 * Writes the process's messages to stderr and sends its errors to the crash sink. install puts two
 * static handlers in place; having no object of their own, they reach the installed one through
 * the atomic currentErrorReporting. Critical and fatal messages go from handleMessage to report,
 * which drops what the filters name, and handleTermination sends a last fatal report before the
 * process aborts.
 */
#include "app/main/error_reporting.h"

#include "platform/core/clock.h"
#include "platform/sinks/crash_reporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <cstdio>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {
std::atomic<ErrorReporting*> currentErrorReporting{nullptr};

QString levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return u"FINE"_s;
    case QtInfoMsg: return u"INFO"_s;
    case QtWarningMsg: return u"WARNING"_s;
    case QtCriticalMsg: return u"SEVERE"_s;
    case QtFatalMsg: return u"SHOUT"_s;
    }
    return u"INFO"_s;
}
}  // namespace

ErrorReporting::ErrorReporting(platform::CrashReporter* reporter, bool sending, QObject* parent)
    : QObject(parent), reporter_(reporter), sending_(sending) {}

ErrorReporting::~ErrorReporting() {
    if (!installed_) return;
    ErrorReporting* self = this;
    // Clears the pointer only if it still names this object, so one installed later stays in
    // place.
    currentErrorReporting.compare_exchange_strong(self, nullptr);
    qInstallMessageHandler(previousHandler_);
    std::set_terminate(previousTermination_);
}

void ErrorReporting::install() {
    if (installed_) return;
    installed_ = true;
    // Set before the handlers go in, so the first message they get already finds the object.
    currentErrorReporting = this;
    previousHandler_ = qInstallMessageHandler(&ErrorReporting::handleMessage);
    previousTermination_ = std::set_terminate(&ErrorReporting::handleTermination);
}

bool ErrorReporting::isDropped(const QString& error, bool localBuild) {
    // The back end's refusals as the store and the functions word them ("[cloud_firestore/
    // permission-denied]", "not-found: …").
    static const QRegularExpression refused(u"(^|[\\[/\\s])(permission-denied|not-found|unauthorized)(\\]|:|$)"_s);
    // The word must be closed by a bracket, a colon or the end: "not-found: x" is dropped here,
    // "not-found x" is not.
    if (refused.match(error).hasMatch()) return true;
    if (error.contains(u"SocketException") || error.contains(u"QAbstractSocket")) return true;
    return localBuild;
}

bool ErrorReporting::report(const QString& error, const QString& stack, bool fatal) {
    if (!reporter_ || isDropped(error, !sending_)) return false;
    return bool(reporter_->recordError(error, stack, {}, fatal));
}

QString ErrorReporting::consoleLine(QtMsgType type, qint64 micros, const QString& message) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::systemTimeZone());
    QString time = local.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    // Example: 1234567 micros are 1234 ms with 567 left, so the time ends in .234567; a rest of
    // zero adds no digits.
    if (const qint64 extra = ((micros % 1000) + 1000) % 1000; extra != 0)
        time += u"%1"_s.arg(extra, 3, 10, QChar(u'0'));
    return levelName(type) + u": "_s + time + u": "_s + message;
}

void ErrorReporting::handleMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const QString line = consoleLine(type, platform::Clock::system().nowMicros(), message);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    ErrorReporting* self = currentErrorReporting;
    if (!self || (type != QtCriticalMsg && type != QtFatalMsg)) return;
    // Qt ends the process after a fatal message, so a queued call would not run; it is reported at
    // once on the thread that wrote it.
    if (type == QtFatalMsg || QThread::currentThread() == self->thread()) {
        self->report(message, {}, type == QtFatalMsg);
        return;
    }
    // The sink is the UI thread's; a worker's error is sent from there.
    QMetaObject::invokeMethod(
        self,
        [message] {
            // Read again on delivery, as the object may have been cleared or replaced since the
            // message was queued.
            if (ErrorReporting* now = currentErrorReporting) now->report(message);
        },
        Qt::QueuedConnection);
}

void ErrorReporting::handleTermination() {
    // An exception nobody caught ends the process; its text goes into a fatal report first.
    QString what = u"Uncaught exception"_s;
    // Termination can also come without an exception in flight; then the bare text is reported.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            what += u": "_s + QString::fromUtf8(exception.what());
        } catch (...) {}
    }
    std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    if (ErrorReporting* self = currentErrorReporting) self->report(what, {}, true);
    std::abort();
}
