#pragma once

#include "platform/core/expected.h"

#include <QString>

namespace platform::firestore {

// The hosted store's error codes, as callers match on them.
namespace codes {
inline constexpr char16_t kPermissionDenied[] = u"permission-denied";
inline constexpr char16_t kNotFound[] = u"not-found";
inline constexpr char16_t kAlreadyExists[] = u"already-exists";
inline constexpr char16_t kInvalidArgument[] = u"invalid-argument";
inline constexpr char16_t kAborted[] = u"aborted";
inline constexpr char16_t kUnavailable[] = u"unavailable";
inline constexpr char16_t kFailedPrecondition[] = u"failed-precondition";
inline constexpr char16_t kDataLoss[] = u"data-loss";
}  // namespace codes

// An Error whose code is `code` and whose message reads
// "[cloud_firestore/<code>] <detail>", the form callers search for.
Error makeError(QStringView code, const QString& detail);

}  // namespace platform::firestore
