#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

// What makes a file written beside its final name outlive a power cut once renamed into
// place: its bytes synced before the rename, the folder that names it synced after. One
// small interface, so a test can record the order in which they happen.
class FileSync {
public:
    virtual ~FileSync() = default;
    // The bytes written so far to the open file `fd` (named `path`) are on the disk.
    virtual Expected<void> syncFile(int fd, const QString& path);
    // The names `folder` holds (a rename or a new file in it) are on the disk.
    virtual Expected<void> syncFolder(const QString& folder);

    // The one that syncs (fsync).
    static FileSync& system();
};

// Writes `bytes` as the new file `path` whole or not at all, and durably: into
// "<path>.part" (owner-only, created anew), synced, renamed to `path`, its folder synced.
// `progress` (optional) hears the bytes written so far. On failure nothing is left at
// `path` and the part file is removed.
Expected<void> writeFileDurably(const QString& path, const QByteArray& bytes, FileSync& sync,
                                const std::function<void(qint64 written)>& progress = {});

}  // namespace platform
