#include "host/apps/apps_repository.h"

#include "platform/core/error_codes.h"
#include "platform/value/value_json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

AppsRepository::AppsRepository(ProcessTerminator& terminator, QStringList applicationFolders, QString procRoot,
                               uid_t uid)
    : terminator_(terminator),
      applicationFolders_(std::move(applicationFolders)),
      procRoot_(std::move(procRoot)),
      uid_(uid) {}

std::vector<RunningApp> AppsRepository::running() const {
    // Folders shared by many programs say nothing about which application a program is.
    QSet<QString> sharedFolders{u"/bin"_s,       u"/sbin"_s,          u"/usr/bin"_s,       u"/usr/sbin"_s,
                                u"/usr/games"_s, u"/usr/local/bin"_s, u"/usr/local/sbin"_s};
    for (const QString& folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
        sharedFolders.insert(QFileInfo(folder).canonicalFilePath());

    QHash<QString, QString> namesByProgram, namesByFolder;
    for (const DesktopEntry& entry : DesktopEntries::read(applicationFolders_)) {
        if (entry.program.isEmpty()) continue;
        if (!namesByProgram.contains(entry.program)) namesByProgram.insert(entry.program, entry.name);
        // An entry that starts a launcher in the application's own folder (a script that
        // then runs the real program beside it, as some browsers have) names what runs there.
        const QString launcher =
            QFileInfo(QDir::isAbsolutePath(entry.command) ? entry.command
                                                          : QStandardPaths::findExecutable(entry.command))
                .canonicalFilePath();
        const QString folder = QFileInfo(launcher).path();
        if (!launcher.isEmpty() && !sharedFolders.contains(folder) && !namesByFolder.contains(folder))
            namesByFolder.insert(folder, entry.name);
    }

    const ProcessTable table = ProcessTable::read(procRoot_);
    QHash<pid_t, QString> names;
    for (const ProcessInfo& process : table.processes()) {
        if (process.uid != uid_ || process.kernelThread || process.arguments.isEmpty()) continue;
        QString name = namesByProgram.value(QFileInfo(process.executable).fileName());
        if (name.isEmpty()) name = namesByProgram.value(QFileInfo(process.arguments.first()).fileName());
        if (name.isEmpty() && !process.executable.isEmpty())
            name = namesByFolder.value(QFileInfo(process.executable).path());
        // Background programs and the desktop's own parts have no shown entry: like the
        // accessory and background applications elsewhere, they are neither listed nor
        // ended by name, so a list of allowed applications never reaches them.
        if (!name.isEmpty()) names.insert(process.pid, name);
    }
    std::vector<RunningApp> apps;
    for (const ProcessInfo& process : table.processes()) {
        const auto name = names.constFind(process.pid);
        if (name == names.cend()) continue;
        // A process started by a process of the same application (a browser's helpers) is
        // part of that application and not listed again.
        if (names.value(process.parentPid) == *name) continue;
        // What would be refused by name (the program itself, what started it, a session
        // leader) is not offered in the list either.
        if (terminator_.policy().refusal(process, table)) continue;
        apps.push_back({process.pid, process.startTime, *name});
    }
    return apps;
}

QString AppsRepository::runningApps() const {
    platform::ValueList names;
    for (const RunningApp& app : running()) names.emplace_back(app.name);
    return platform::toJsonText(platform::Value(std::move(names)));
}

QString AppsRepository::installedApps() const {
    platform::ValueList apps;
    for (const DesktopEntry& entry : DesktopEntries::read(applicationFolders_)) {
        platform::ValueMap installed{{u"path"_s, entry.path}, {u"displayName"_s, entry.name}};
        apps.emplace_back(
            platform::ValueMap{{u"id"_s, md5Hex(entry.path.toUtf8())}, {u"macInstalled"_s, std::move(installed)}});
    }
    return platform::toJsonText(platform::Value(std::move(apps)));
}

platform::Expected<void> AppsRepository::terminateRunningApp(const QString& name) {
    // Canonically equivalent spellings count as equal; letter case matters.
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    for (const RunningApp& app : running())
        if (app.name.normalized(QString::NormalizationForm_C) == wanted)
            return terminator_.terminate(app.pid, app.startTime);
    return platform::Error{platform::errc::kNotFound, u"no running application of that name"_s};
}

QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
