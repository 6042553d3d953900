#pragma once

#include <QString>

namespace testing_support {

// Overwrites the last leaf page of the document store's documents table with garbage:
// one damaged page, with the documents on the others still readable. False when the
// file is not laid out as expected (too few documents to fill several pages).
bool damageOneDocumentPage(const QString& storePath);

// Marks the store as not closed cleanly, as a crash leaves it, so its next open runs
// the integrity check.
bool markUncleanlyClosed(const QString& storePath);

}  // namespace testing_support
