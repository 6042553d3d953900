/*
 * Keeps one desktop entry file in the applications folder in step with a program path and data
 * folder. LaunchAtLogin supplies both the command and the text around it, and write() compares
 * that text with the file before saving. Failures come back as error values that the caller has to
 * look at.
 */
#include "host/autostart/program_entry.h"

#include "host/autostart/launch_at_login.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

ProgramEntry::ProgramEntry(QString applicationsFolder, QString programPath, std::optional<QString> dataFolder)
    : folder_(std::move(applicationsFolder)),
      programPath_(std::move(programPath)),
      dataFolder_(std::move(dataFolder)) {}

QString ProgramEntry::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(u"applications"_s);
}

QString ProgramEntry::entryPath() const { return QDir(folder_).filePath(QString(kEntryId) + u".desktop"_s); }

QByteArray ProgramEntry::entryText() const {
    return LaunchAtLogin::programEntryText(LaunchAtLogin::programCommand(programPath_, dataFolder_),
                                           u"NoDisplay=true\n");
}

platform::Expected<void> ProgramEntry::write() const {
    // Checked before anything touches the disk, so refused paths leave neither a new folder nor a
    // file behind.
    if (!LaunchAtLogin::plainCommand(programPath_, dataFolder_))
        return platform::Error{platform::errc::kInvalidArgument,
                               u"The program's entry needs absolute paths, each on one line."_s};
    if (!QDir().mkpath(folder_))
        return platform::Error{platform::errc::kUnavailable,
                               u"Cannot create the applications folder %1."_s.arg(folder_)};
    const QByteArray text = entryText();
    QFile existing(entryPath());
    // A missing file fails to open and falls through to the save. Sizes are compared first, so a
    // file of another length is not read.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == text.size() && existing.readAll() == text) return {};
    existing.close();
    return platform::saveFile(entryPath(), text, platform::FileAccess::OwnerOnly);
}
