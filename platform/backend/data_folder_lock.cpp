/*
 * Keeps one lock file per data folder and hands the same claim to every caller in this process. A
 * claim is looked up by the folder's canonical path, and the lock file is tried only when no live
 * one is found. The table holds weak pointers, so the last shared owner's release runs the
 * destructor, which drops the entry and unlocks the file.
 */
#include "platform/backend/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
// The claims this program holds, by folder.
QHash<QString, std::weak_ptr<DataFolderLock>>& held() {
    static QHash<QString, std::weak_ptr<DataFolderLock>> claims;
    return claims;
}
}  // namespace

DataFolderLock::DataFolderLock(QString key, std::unique_ptr<QLockFile> file)
    : key_(std::move(key)), file_(std::move(file)) {}

DataFolderLock::~DataFolderLock() {
    held().remove(key_);
    file_->unlock();
}

Expected<std::shared_ptr<DataFolderLock>> DataFolderLock::acquire(const QString& folder) {
    // Links and relative parts are resolved, so two spellings of one folder meet in one key.
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (key.isEmpty())
        return Error{u"unavailable"_s, u"The data folder %1 does not exist."_s.arg(folder)};
    // An unknown key and an expired claim both lock to null and go on to the file.
    if (auto existing = held().value(key).lock()) return existing;

    auto file = std::make_unique<QLockFile>(QDir(key).filePath(u"data-folder.lock"_s));
    // Never stale by age: a program may hold its folder for months. A lock whose
    // process is gone is still taken over.
    file->setStaleLockTime(0);
    if (!file->tryLock(0)) {
        if (file->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString hostname, application;
            file->getLockInfo(&pid, &hostname, &application);
            return Error{QString::fromUtf16(kInUse),
                         u"The data folder %1 is in use by another running program (process %2)."_s.arg(key).arg(pid)};
        }
        return Error{u"unavailable"_s, u"Cannot write the lock file of the data folder %1."_s.arg(key)};
    }
    std::shared_ptr<DataFolderLock> lock(new DataFolderLock(key, std::move(file)));
    held().insert(key, lock);
    return lock;
}

}  // namespace platform
