#include "host/apps/apps_repository.h"

#include "platform/core/error_codes.h"
#include "platform/value/value_json.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

AppsRepository::AppsRepository(ProcessTerminator& terminator, QStringList applicationFolders, QString procRoot,
                               uid_t uid)
    : terminator_(terminator),
      applicationFolders_(std::move(applicationFolders)),
      procRoot_(std::move(procRoot)),
      uid_(uid) {}

std::vector<RunningApp> AppsRepository::running() const {
    QHash<QString, QString> namesByProgram;
    for (const DesktopEntry& entry : DesktopEntries::read(applicationFolders_))
        if (!entry.program.isEmpty() && !namesByProgram.contains(entry.program))
            namesByProgram.insert(entry.program, entry.name);

    const ProcessTable table = ProcessTable::read(procRoot_);
    std::vector<RunningApp> apps;
    for (const ProcessInfo& process : table.processes()) {
        if (process.uid != uid_ || process.kernelThread || process.arguments.isEmpty()) continue;
        const ProcessInfo* parent = table.find(process.parentPid);
        if (parent && !process.executable.isEmpty() && parent->executable == process.executable) continue;
        QString name = namesByProgram.value(QFileInfo(process.executable).fileName());
        if (name.isEmpty()) name = namesByProgram.value(QFileInfo(process.arguments.first()).fileName());
        // Background programs and the desktop's own parts have no shown entry: like the
        // accessory and background applications elsewhere, they are neither listed nor
        // ended by name, so a list of allowed applications never reaches them.
        if (name.isEmpty()) continue;
        apps.push_back({process.pid, process.startTime, name});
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
