#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QByteArray>

namespace platform::firestore {

// The stored form of a document's fields: a tagged binary encoding that keeps every
// kind exactly (integer vs double bit for bit, null vs missing, timestamps with
// nanoseconds, key order of maps). Write sentinels are never stored.
QByteArray encodeDocument(const ValueMap& data);

// The fields back; data-loss for a truncated or malformed blob (never a crash).
Expected<ValueMap> decodeDocument(QByteArrayView blob);

// Levels of maps and lists below a document's fields that the stored form reads back.
inline constexpr int kMaxNestingDepth = 100;

// invalid-argument for fields that could be written but not read back: maps and lists
// nested deeper than kMaxNestingDepth, and timestamps outside the years 1 to 9999 or
// with nanoseconds outside [0, 999 999 999].
Expected<void> checkStorable(const ValueMap& data);

}  // namespace platform::firestore
