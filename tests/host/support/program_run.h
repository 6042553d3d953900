#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The built program, started as a user starts it but sealed from the machine: its home,
// configuration, data, state and runtime folders lie in a temporary folder of its own, it
// reaches neither of the machine's buses and it sees no display unless the test names one.
class ProgramRun {
public:
    // The log-in session the program is told it runs in.
    static constexpr const char* kSessionId = "kestrova-test-session";

    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The program's path (the build's own).
    static QString programPath();

    bool ready() const { return home_.isValid(); }
    QString home() const { return home_.path(); }
    QString configFolder() const;   // XDG_CONFIG_HOME
    QString runtimeFolder() const;  // XDG_RUNTIME_DIR, 0700
    QString logPath() const;        // where the program's output log lies
    QProcessEnvironment& environment() { return environment_; }

    // Starts the program with `arguments`; its standard output and error are kept apart.
    QProcess& start(const QStringList& arguments);
    QProcess& process() { return process_; }
    // Waits for the end (at most `milliseconds`); false when it still runs.
    bool waitForEnd(int milliseconds = 30000);
    // Ends it with SIGTERM, then SIGKILL, if it still runs.
    void end();
    QString standardError();
    QString log() const;

private:
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess process_;
    QByteArray standardError_;
};
