/*
 * Runs tests on a throwaway X display. The constructor starts Xvfb, learns its display number and
 * then starts openbox there, noting the step that fails in failure_; runCases starts this same
 * test program again as a child on that display and collects its result. setMonitors changes the
 * monitor layout through xrandr, on a named display or the current one.
 */
#include "tests/host/support/private_desktop.h"

#include "tests/host/support/private_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace host_testing {

PrivateDesktop::PrivateDesktop(const QString& size) {
    // Looked up before anything starts; missingProgram_ is set here and on no later failure, so
    // callers can tell an absent tool from a failed start.
    for (const QString& program : {u"Xvfb"_s, u"openbox"_s, u"xrandr"_s}) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            failure_ = program + u" is not installed"_s;
            missingProgram_ = true;
            return;
        }
    }
    // -displayfd: the server picks a free display number and writes it once it accepts clients.
    server_.start(u"Xvfb"_s,
                  {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, size + u"x24"_s});
    if (!server_.waitForStarted(10000)) {
        failure_ = u"Xvfb did not start"_s;
        return;
    }
    // The line may come in pieces. waitForReadyRead returns false on a timeout or server exit,
    // which ends the loop with whatever has arrived.
    while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {}
    const QString number = QString::fromLatin1(server_.readLine()).trimmed();
    if (number.isEmpty()) {
        failure_ = u"Xvfb named no display"_s;
        return;
    }
    // The number 7 becomes ":7". It must be set before environment() is called below, which copies
    // it into DISPLAY.
    display_ = u":"_s + number;

    // The window manager reads and writes only a home of its own, and runs its start-up
    // command once it manages windows: a window mapped before may be lost.
    QProcessEnvironment managerEnvironment = environment();
    managerEnvironment.insert(u"HOME"_s, home_.path());
    managerEnvironment.insert(u"XDG_CONFIG_HOME"_s, QDir(home_.path()).filePath(u"config"_s));
    managerEnvironment.insert(u"XDG_CACHE_HOME"_s, QDir(home_.path()).filePath(u"cache"_s));
    managerEnvironment.insert(u"XDG_DATA_HOME"_s, QDir(home_.path()).filePath(u"data"_s));
    manager_.setProcessEnvironment(managerEnvironment);
    manager_.setProcessChannelMode(QProcess::MergedChannels);
    const QString ready = QDir(home_.path()).filePath(u"ready"_s);
    manager_.start(u"openbox"_s, {u"--sm-disable"_s, u"--startup"_s, u"touch "_s + ready});
    if (!manager_.waitForStarted(10000) || !testing_support::waitFor([&] { return QFileInfo::exists(ready); }, 15000))
        failure_ = u"openbox did not start: "_s + QString::fromLocal8Bit(manager_.readAll());
}

PrivateDesktop::~PrivateDesktop() {
    // The manager is a client of the server, so it ends first. Each gets 10 seconds after the
    // terminate request before it is killed; a process that never started is skipped.
    for (QProcess* process : {&manager_, &server_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (process->waitForFinished(10000)) continue;
        process->kill();
        process->waitForFinished(10000);
    }
}

QProcessEnvironment PrivateDesktop::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display_);
    // Toolkits that prefer Wayland would otherwise open their windows in the machine's real
    // session.
    environment.remove(u"WAYLAND_DISPLAY"_s);
    return environment;
}

PrivateDesktop::Run PrivateDesktop::runCases(const QString& filter, const QString& variable, int timeoutMs) const {
    QProcess cases;
    QProcessEnvironment casesEnvironment = environment();
    casesEnvironment.insert(variable, u"1"_s);
    cases.setProcessEnvironment(casesEnvironment);
    cases.setProcessChannelMode(QProcess::MergedChannels);
    cases.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_s + filter, u"-platform"_s, u"xcb"_s});
    Run run;
    run.finished = cases.waitForFinished(timeoutMs);
    if (!run.finished) {
        cases.kill();
        // Lets the killed child go before its output is read; finished stays false, and exitCode
        // then says nothing about the cases.
        cases.waitForFinished(10000);
    }
    run.output = cases.readAll();
    run.exitCode = cases.exitCode();
    return run;
}

bool setMonitors(const QString& display, const QStringList& remove, const QList<QStringList>& add, QString* error) {
    QList<QStringList> calls;
    // Removals run first, so one call can redefine a monitor: removing "left" and adding {"left",
    // geometry, output} gives --delmonitor left, then --setmonitor left geometry output.
    for (const QString& name : remove) calls.append(QStringList{u"--delmonitor"_s, name});
    for (const QStringList& monitor : add) calls.append(QStringList{u"--setmonitor"_s} + monitor);
    for (const QStringList& arguments : calls) {
        QProcess xrandr;
        xrandr.setProcessChannelMode(QProcess::MergedChannels);
        if (!display.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"DISPLAY"_s, display);
            xrandr.setProcessEnvironment(environment);
        }
        xrandr.start(u"xrandr"_s, arguments);
        // Stops at the first failing call; changes made before it stay. exitCode is meaningful
        // only after a normal exit, hence the order of the tests.
        if (!xrandr.waitForFinished(10000) || xrandr.exitStatus() != QProcess::NormalExit || xrandr.exitCode() != 0) {
            if (error) *error = u"xrandr %1: %2"_s.arg(arguments.join(u' '), QString::fromLocal8Bit(xrandr.readAll()));
            return false;
        }
    }
    return true;
}

}  // namespace host_testing
