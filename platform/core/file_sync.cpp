/*
 * Puts bytes on disk under a temporary name and renames them into place, with a sync on either
 * side of the rename. Both syncs go through the FileSync passed in, whose base class calls fsync.
 * A failing system call becomes an Error with the errno text, and a failure between creating the
 * part file and renaming it also unlinks that file.
 */
#include "platform/core/file_sync.h"

#include "platform/core/error_codes.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Upper bound of one write, and so also of the step between two progress calls.
constexpr qint64 kFileSyncChunk = 256 * 1024;

Error fileSyncError(const QString& what, const QString& path, int error) {
    return Error{errc::kUnavailable, u"%1 %2: %3"_s.arg(what, path, QString::fromLocal8Bit(std::strerror(error)))};
}

}  // namespace

Expected<void> FileSync::syncFile(int fd, const QString& path) {
    if (::fsync(fd) != 0) return fileSyncError(u"Cannot sync"_s, path, errno);
    return {};
}

Expected<void> FileSync::syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fileSyncError(u"Cannot open the folder"_s, folder, errno);
    const bool synced = ::fsync(fd) == 0;
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced) return fileSyncError(u"Cannot sync the folder"_s, folder, error);
    return {};
}

FileSync& FileSync::system() {
    static FileSync sync;
    return sync;
}

Expected<void> writeFileDurably(const QString& path, const QByteArray& bytes, FileSync& sync,
                                const std::function<void(qint64 written)>& progress) {
    const QString part = path + u".part"_s;
    const QByteArray partName = QFile::encodeName(part);
    const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fileSyncError(u"Cannot create"_s, part, errno);
    // Only for failures while fd is still open; the branches from close() onwards unlink the part
    // file themselves.
    const auto fail = [&](Error error) {
        ::close(fd);
        ::unlink(partName.constData());
        return error;
    };
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 chunk = std::min(kFileSyncChunk, bytes.size() - written);
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(chunk));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        if (n <= 0) return fail(fileSyncError(u"Cannot write"_s, part, n < 0 ? errno : ENOSPC));
        // A short write only moves the offset. With full writes, 300 KiB goes out as 256 KiB and
        // then 44 KiB.
        written += n;
        if (progress) progress(written);
    }
    if (auto synced = sync.syncFile(fd, part); !synced) return fail(synced.error());
    // close() can be the first to report a delayed write error, so its result is checked before
    // the rename.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(partName.constData());
        return fileSyncError(u"Cannot write"_s, part, error);
    }
    if (::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(partName.constData());
        return fileSyncError(u"Cannot put in place"_s, path, error);
    }
    // Renamed: the file is whole under its name; the folder's sync makes the name last.
    // A failure here is reported, and the caller removes the file again.
    if (auto synced = sync.syncFolder(QFileInfo(path).absolutePath()); !synced) return synced.error();
    return {};
}

}  // namespace platform
