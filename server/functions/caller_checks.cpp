/*
 * Holds the checks that functions make before they work: which account a caller's token names,
 * whether a user belongs to an account, and whether too many calls came in. The account checks
 * need only the token's claims, while requireUserOfAccount reads the user document. Both limits
 * end in limitCalls, which counts in the sign-in store; limitCallsPerAddress only picks the key.
 */
#include "server/functions/caller_checks.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/function_context.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace server {

Expected<QString> accountOf(const platform::IdTokenResult& caller) {
    const QString* account = caller.claims.value(u"account_id").asText();
    if (!account || account->isEmpty())
        return Error{QString(platform::errc::kPermissionDenied), u"The caller belongs to no account"_s};
    return *account;
}

Expected<void> requireAccount(const platform::IdTokenResult& caller, const QString& accountId) {
    auto account = accountOf(caller);
    if (!account) return account.error();
    if (*account != accountId)
        return Error{QString(platform::errc::kPermissionDenied), u"The caller does not belong to that account"_s};
    return {};
}

// The ids are taken by value because the coroutine may outlive its caller's temporaries while it
// waits; the context is a reference and must last until the end.
QCoro::Task<Expected<void>> requireUserOfAccount(const FunctionContext& context, QString userId, QString accountId) {
    auto reading = context.documents.collection(u"users"_s).doc(userId).get();
    auto user = co_await std::move(reading);
    if (!user) co_return user.error();
    const platform::ValueMap* accounts = user->data().value(u"accountsMap").asMap();
    if (!user->exists() || !accounts || !accounts->contains(accountId))
        co_return Error{QString(platform::errc::kNotFound), u"The account has no such user"_s};
    co_return {};
}

Expected<void> limitCalls(const FunctionContext& context, const QString& bucket, const QString& key, int limit,
                          qint64 windowSeconds) {
    auto counted = context.auth.countAttempt(u"fn-"_s + bucket, key, limit, windowSeconds);
    // The keys are callers, devices and network addresses, never secrets; a mail address
    // is left out of the log.
    if (!counted && counted.error().code == u"too-many-requests")
        qInfo().noquote() << u"Calls of %1 by %2 went over their limit"_s.arg(
            bucket, key.contains(u'@') ? u"a mail address"_s : key);
    return counted;
}

Expected<void> limitCallsPerAddress(const FunctionContext& context, const FunctionRequest& request,
                                    const QString& bucket, int limit, qint64 windowSeconds) {
    // Every local program calls from the loopback address: a caller whose identity token
    // holds is counted on its own, so others' calls cannot use up its share.
    std::optional<QString> uid;
    // Without a caller set, the token in the header is tried here; a missing or invalid one is no
    // error and only means counting by address.
    if (request.caller)
        uid = request.caller->uid;
    else if (auto verified = context.registry.verifiedCaller(request))
        uid = verified->uid;
    // The prefixes keep a uid and an address of the same text apart, and "-address" keeps these
    // counts from those of limitCalls under the same bucket: "x" is counted as "fn-x-address".
    const QString key = uid ? u"user:"_s + *uid : u"address:"_s + request.http.peerAddress;
    return limitCalls(context, bucket + u"-address"_s, key, limit, windowSeconds);
}

}  // namespace server
