#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <memory>

class QLockFile;

namespace platform {

// The claim of one program on a data folder: a lock file that the operating system
// lets go of when the owner ends, crashed or not (the next claimant finds its process
// gone and takes over). Back ends in the same program share the claim.
class DataFolderLock {
public:
    // The error code when another program holds the folder.
    static constexpr char16_t kInUse[] = u"data-folder-in-use";

    // Claims `folder` (which must exist). "data-folder-in-use" naming the owner's
    // process when another program holds it; "unavailable" when the lock file cannot
    // be written.
    static Expected<std::shared_ptr<DataFolderLock>> acquire(const QString& folder);
    ~DataFolderLock();

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    DataFolderLock(QString key, std::unique_ptr<QLockFile> file);

    QString key_;
    std::unique_ptr<QLockFile> file_;
};

}  // namespace platform
