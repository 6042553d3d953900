#pragma once

#include "platform/core/expected.h"

#include <QByteArrayView>
#include <QString>

namespace platform {

enum class FileAccess { Default, OwnerOnly };

// Replaces the file with the given bytes whole or not at all. A write the disk cannot
// take fails with the file's error text and leaves the old file as it was. Secrets are
// written OwnerOnly.
Expected<void> saveFile(const QString& path, QByteArrayView bytes, FileAccess access = FileAccess::Default);

}  // namespace platform
