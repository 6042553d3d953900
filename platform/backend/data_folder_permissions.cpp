#include "platform/backend/data_folder_permissions.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Left in the folder once its entries have been tightened: what is made afterwards is
// made private by the mask, so later starts need not walk a folder that grows for years.
const QString kMarker = u".owner-only"_s;

constexpr auto kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

Expected<void> secureDataFolder(const QString& path) {
    // Process-wide on purpose: documents, their write-ahead logs, storage blobs and
    // preferences are created by several libraries, each with its own default mode.
    ::umask(S_IRWXG | S_IRWXO);
    if (!QDir().mkpath(path))
        return Error{u"unavailable"_s, u"Cannot create the data folder %1"_s.arg(path)};
    if (!QFile::setPermissions(path, kFolderMode))
        return Error{u"unavailable"_s, u"Cannot make the data folder %1 private"_s.arg(path)};

    const QDir folder(path);
    if (QFile::exists(folder.filePath(kMarker))) return {};
    int refused = 0;
    // Links are not followed: what they point at is not the folder's.
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.isSymLink()) continue;
        if (!QFile::setPermissions(entry.filePath(), entry.isDir() ? kFolderMode : kFileMode)) ++refused;
    }
    if (refused > 0) {
        // Left to be tried again at the next start; the program runs on meanwhile.
        qWarning().noquote() << u"%1 entries of the data folder could not be made private"_s.arg(refused);
        return {};
    }
    QFile marker(folder.filePath(kMarker));
    if (!marker.open(QIODevice::WriteOnly)) qWarning().noquote() << u"Cannot mark the data folder as private"_s;
    return {};
}

}  // namespace platform
