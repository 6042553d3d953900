#pragma once

#include "host/apps/desktop_entries.h"
#include "host/apps/process_terminator.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>
#include <vector>

// A running application as the user knows it.
struct RunningApp {
    pid_t pid = 0;
    quint64 startTime = 0;  // tells this process from a later one that gets its id
    QString name;           // the Name of the shown desktop entry that starts the program
};

// The user's applications: which run (from /proc, the user's own processes whose program
// a shown desktop entry starts) and which are installed (from the XDG desktop entries),
// and ending one of them by name through the terminator's checks. Reads the system
// afresh at every call.
class AppsRepository {
public:
    AppsRepository(ProcessTerminator& terminator, QStringList applicationFolders = DesktopEntries::applicationFolders(),
                   QString procRoot = QStringLiteral("/proc"), uid_t uid = ::getuid());

    // The user's running applications, in process-id order. A process started by a
    // process of the same program (a browser's helpers) is part of that application
    // and not listed again; what the terminator refuses to end (the program itself,
    // what started it, a session leader) is not listed.
    std::vector<RunningApp> running() const;

    // JSON text: an array of the running applications' names, duplicates kept.
    QString runningApps() const;

    // JSON text: an array of {"id", "macInstalled": {"path", "displayName"}}, one per
    // shown desktop entry; the id is md5Hex of the entry's path.
    QString installedApps() const;

    // Ends the first running application (in running() order) whose name equals the
    // given one exactly, by its process id. "not-found" when none runs.
    platform::Expected<void> terminateRunningApp(const QString& name);

private:
    ProcessTerminator& terminator_;
    QStringList applicationFolders_;
    QString procRoot_;
    uid_t uid_;
};

// The 32 lowercase hexadecimal digits of the bytes' MD5 digest.
QString md5Hex(const QByteArray& bytes);
