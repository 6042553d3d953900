#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace host_testing {

// An X display of the test's own (Xvfb, one screen of `size`, no TCP listener) with
// openbox managing it, in a temporary home. Ended with the object.
class PrivateDesktop {
public:
    explicit PrivateDesktop(const QString& size);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Empty once the display and its window manager run; otherwise why not (a missing
    // program is named, so the caller can skip).
    const QString& failure() const { return failure_; }
    bool missingProgram() const { return missingProgram_; }
    const QString& display() const { return display_; }
    // The environment of a program on this display.
    QProcessEnvironment environment() const;

    struct Run {
        bool finished = false;
        int exitCode = -1;
        QByteArray output;
    };
    // Runs this test program's cases matching `filter` on the display, with `variable`
    // set to 1 so the cases know they are there.
    Run runCases(const QString& filter, const QString& variable, int timeoutMs = 240000) const;

private:
    QTemporaryDir home_;
    QProcess server_;
    QProcess manager_;
    QString display_;
    QString failure_;
    bool missingProgram_ = false;
};

// Sets the monitors of `display` (empty: the one in DISPLAY) with xrandr, each "name
// geometry output" as `xrandr --setmonitor` takes it, after removing `remove`. The
// display must have another client (a window manager): a server left without clients
// resets and forgets them. False with the reason in `error` when a call failed.
bool setMonitors(const QString& display, const QStringList& remove, const QList<QStringList>& add,
                 QString* error = nullptr);

}  // namespace host_testing
