#pragma once

#include <QLatin1StringView>

// The error codes the platform's parts give (Error::code), as callers match on them.
// They follow the hosted services' names, so code written against those keeps working.
namespace platform::errc {

inline constexpr QLatin1StringView kUnavailable{"unavailable"};  // the disk or a file failed
inline constexpr QLatin1StringView kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1StringView kNotFound{"not-found"};
inline constexpr QLatin1StringView kAlreadyExists{"already-exists"};
inline constexpr QLatin1StringView kPermissionDenied{"permission-denied"};
inline constexpr QLatin1StringView kAborted{"aborted"};
inline constexpr QLatin1StringView kFailedPrecondition{"failed-precondition"};
inline constexpr QLatin1StringView kDataLoss{"data-loss"};  // a damaged file
inline constexpr QLatin1StringView kUnauthenticated{"unauthenticated"};
inline constexpr QLatin1StringView kDeadlineExceeded{"deadline-exceeded"};
inline constexpr QLatin1StringView kInternal{"internal"};
// No mail relay is set up, so the service cannot send the mail it was asked for.
inline constexpr QLatin1StringView kNoMailServer{"no-mail-server"};
// Storage's own names.
inline constexpr QLatin1StringView kObjectNotFound{"object-not-found"};
inline constexpr QLatin1StringView kSizeExceeded{"size-exceeded"};
inline constexpr QLatin1StringView kUnauthorized{"unauthorized"};

}  // namespace platform::errc
