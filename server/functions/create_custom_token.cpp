/*
 * Exchanges a valid identity token for a short-lived custom token of the same user. The handler
 * checks the token from the body, counts the call for the user it names, and only then makes the
 * new token, so a failure at one step ends the call there.
 */
#include "server/functions/create_custom_token.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

constexpr qsizetype kMaxTokenLength = 8192;
constexpr int kTokensPerUserAndHour = 30;
// As long as the hand-off document that carries it: the waiting device signs in within
// the document's ten minutes or not at all.
constexpr qint64 kHandOffTokenLifetimeSeconds = 600;

}  // namespace

// Registered for anyone, since the token in the body takes the place of a signed-in caller.
void addCreateCustomToken(const FunctionContext& context) {
    context.registry.add(u"createCustomTokenNew"_s, [&context = context](
                                                        FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
        auto idToken = RequestFields(request.body).text(u"id_token", kMaxTokenLength);
        if (!idToken) co_return idToken.error();
        auto caller = context.auth.verifyIdToken(*idToken);
        if (!caller)
            co_return platform::Error{QString(platform::errc::kUnauthenticated), u"The identity token is not valid"_s};
        // Counted after the check, so calls with an invalid token use up nobody's share.
        if (auto limited = limitCalls(context, u"custom-token"_s, caller->uid, kTokensPerUserAndHour, kHour); !limited)
            co_return limited.error();
        auto token = context.auth.createCustomToken(caller->uid, {}, kHandOffTokenLifetimeSeconds);
        if (!token) co_return token.error();
        co_return FunctionResponse::text(*token);
    });
}

}  // namespace server
