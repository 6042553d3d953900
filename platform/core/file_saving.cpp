#include "platform/core/file_saving.h"

#include "platform/core/error_codes.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace platform {

Expected<void> saveFile(const QString& path, QByteArrayView bytes, FileAccess access) {
    QSaveFile file(path);
    // Unbuffered: QSaveFile misses a write that fails only when its buffer is flushed at
    // commit, and would put a cut-short file in place of the good one.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                        (access == FileAccess::Default ||
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!opened || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        return Error{errc::kUnavailable, file.errorString()};
    return {};
}

}  // namespace platform
