#pragma once

#include "platform/core/expected.h"

#include <QString>

namespace platform {

// What a salvage of a damaged document store did.
struct DocumentSalvage {
    qint64 copied = 0;      // documents read and written to the new file
    qint64 unreadable = 0;  // documents known by path whose rows could not be read
    // False when a listing of the damaged file broke off, so documents may be lost
    // that no listing named (and `unreadable` is then a lower bound).
    bool everyDocumentListed = true;
    QString keptAs;  // where the damaged file now is
};

// Copies every readable document of the damaged store `filePath` into a new file that
// takes its place, and keeps the damaged file beside it under a time-stamped name
// ("documents.damaged-20260314-101500.sqlite", with its log files). The new file is
// indexed when the store next opens it. Nothing is moved unless the copy was written
// whole. The damaged file is only read.
Expected<DocumentSalvage> salvageDocumentStore(const QString& filePath, const QString& stamp);

}  // namespace platform
