/*
 * Runs the real program as a child process in a throwaway home, cut off from the desktop and buses
 * of the machine. The constructor builds the folders and environment, start() launches the program
 * with them, and the rest waits for its end, ends it, or reads back its standard error and log.
 */
#include "tests/host/support/program_run.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

ProgramRun::ProgramRun() {
    const QDir home(home_.path());
    for (const char* folder : {"config", "data", "state", "cache", "run"}) home.mkpath(QString::fromLatin1(folder));
    // The XDG base directory rules ask for a runtime folder that its owner alone can access
    // (0700).
    QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const QString& name :
         {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XAUTHORITY"_s, u"SESSION_MANAGER"_s})
        environment_.remove(name);
    environment_.insert(u"HOME"_s, home.path());
    environment_.insert(u"XDG_CONFIG_HOME"_s, configFolder());
    environment_.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment_.insert(u"XDG_STATE_HOME"_s, home.filePath(u"state"_s));
    environment_.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    environment_.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder());
    environment_.insert(u"XDG_SESSION_ID"_s, QString::fromLatin1(kSessionId));
    // Neither bus of the machine: nothing the program says reaches its real session.
    environment_.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-session-bus"_s));
    // Set rather than removed: without an address, clients fall back to the default system socket.
    // Nothing here creates this one, so connecting fails.
    environment_.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-system-bus"_s));
}

ProgramRun::~ProgramRun() { end(); }

QString ProgramRun::programPath() { return QStringLiteral(KESTROVA_PROGRAM); }

QString ProgramRun::configFolder() const { return QDir(home_.path()).filePath(u"config"_s); }
QString ProgramRun::runtimeFolder() const { return QDir(home_.path()).filePath(u"run"_s); }
QString ProgramRun::logPath() const { return QDir(home_.path()).filePath(u"state/kestrova/kestrova.log"_s); }

QProcess& ProgramRun::start(const QStringList& arguments) {
    process_.setProcessEnvironment(environment_);
    process_.setWorkingDirectory(home_.path());
    process_.start(programPath(), arguments);
    return process_;
}

bool ProgramRun::waitForEnd(int milliseconds) {
    // waitForFinished returns false for a process that has already ended, so that case is answered
    // here as true.
    if (process_.state() == QProcess::NotRunning) return true;
    return process_.waitForFinished(milliseconds);
}

void ProgramRun::end() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QString ProgramRun::standardError() {
    // Reading drains the process buffer, so the pieces are kept: after "ab" and then "cd" the
    // result is "abcd". Decoding the whole also keeps a character split between two reads intact.
    standardError_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(standardError_);
}

QString ProgramRun::log() const {
    QFile file(logPath());
    // No log yet gives an empty string, the same as an empty log.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}
