#pragma once

#include "platform/core/error_codes.h"
#include "platform/core/expected.h"

#include <QString>

namespace platform::firestore {

// The store's error codes, as callers match on them.
namespace codes {
using namespace ::platform::errc;
}  // namespace codes

// An Error whose code is `code` and whose message reads
// "[cloud_firestore/<code>] <detail>", the form callers search for.
Error makeError(QLatin1StringView code, const QString& detail);

// What a refused read or write answers.
Error permissionDeniedError();

}  // namespace platform::firestore
