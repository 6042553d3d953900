#pragma once

#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace server {

// The window the call limits count over, in seconds.
inline constexpr qint64 kHour = 60 * 60;

struct FunctionContext;
struct FunctionRequest;

// The account named in a signed-in caller's identity token ("account_id"), or
// "permission-denied" when the token names none.
platform::Expected<QString> accountOf(const platform::IdTokenResult& caller);

// "permission-denied" unless the caller's token names `accountId` as their account.
platform::Expected<void> requireAccount(const platform::IdTokenResult& caller, const QString& accountId);

// Whether the user document `users/{userId}` links the user to `accountId`;
// "not-found" when it does not (a user of another family is as good as missing).
QCoro::Task<platform::Expected<void>> requireUserOfAccount(const FunctionContext& context, QString userId,
                                                           QString accountId);

// Counts one call against a limit per window, "too-many-requests" beyond it. The
// count is kept by the sign-in store, so it lasts across restarts and follows the
// back end's clock.
platform::Expected<void> limitCalls(const FunctionContext& context, const QString& bucket, const QString& key,
                                    int limit, qint64 windowSeconds);
// The same, keyed by the verified caller when the request carries a valid identity
// token, else by its network address.
platform::Expected<void> limitCallsPerAddress(const FunctionContext& context, const FunctionRequest& request,
                                              const QString& bucket, int limit, qint64 windowSeconds);

}  // namespace server
