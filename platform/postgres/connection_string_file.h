#pragma once

#include "platform/core/expected.h"

#include <QString>

namespace platform::postgres {

// The PostgreSQL connection string, read from a file that only its owner may read (it
// may hold a password). A file that its group or others can read is refused with
// "permission-denied" naming the file and the fix; a missing, empty or oversized file
// with "invalid-argument". The string itself never appears in an error.
Expected<QString> readConnectionStringFile(const QString& path);

}  // namespace platform::postgres
