#pragma once

#include "host/apps/process_table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace host_testing {

// Waits, at most five seconds, for another process to reach a state that it announces
// no other way (a shell replacing itself by exec). The test fails if it never does.
inline bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

// A copy of sleep under a name no other process on the machine has, so a test that ends
// "its" application by name can never reach someone else's process.
class ProbeProgram {
public:
    ProbeProgram() {
        static int made = 0;
        path_ =
            dir_.filePath(QStringLiteral("kestrova-probe-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made));
        QFile::copy(QStringLiteral("/bin/sleep"), path_);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    const QString& path() const { return path_; }
    QString folder() const { return dir_.path(); }

    // Starts the probe (or the program given) and ends whatever is left when the test ends.
    QProcess& start(const QString& program, const QStringList& arguments) {
        auto& process = *children_.emplace_back(std::make_unique<QProcess>());
        // Nothing a probe starts may hold the test's own output open: a survivor would keep
        // the test runner waiting for the end of that output long after the test ended.
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(5000)) << program.toStdString();
        return process;
    }
    QProcess& start() { return start(path_, {QStringLiteral("1000")}); }

    ~ProbeProgram() {
        for (auto& child : children_) {
            child->kill();
            child->waitForFinished(5000);
        }
        // Processes the children started themselves; only they run this copy. The table is
        // kept in a variable: a range-for over a temporary's member ends the temporary first.
        const ProcessTable table = ProcessTable::read();
        for (const ProcessInfo& process : table.processes())
            if (process.executable == path_) ::kill(process.pid, SIGKILL);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::vector<std::unique_ptr<QProcess>> children_;
};

}  // namespace host_testing
