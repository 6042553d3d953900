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

}  // namespace platform::firestore
