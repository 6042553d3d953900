/*
 * Makes a password link for the signed-in caller's own address and hands it to the outbox in a
 * welcome mail. The address in the request must match the one in the caller's token before
 * anything is counted or created. Whether a relay is configured changes only the answer, not the
 * steps before it. The handler holds the context by reference, so the context must outlive the
 * registry.
 */
#include "server/functions/send_welcome_set_password.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"
#include "server/outbox.h"

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

constexpr int kWelcomeMailsPerAddressAndHour = 3;

}  // namespace

void addSendWelcomeSetPassword(const FunctionContext& context) {
    context.registry.add(
        u"sendWelcomeSetPassword"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto email = RequestFields(request.body).email(u"email");
            if (!email) co_return email.error();
            // Null when the token carries no e-mail address; such a caller is refused. Only the
            // token's address is lowered here, so the comparison relies on RequestFields::email
            // giving lower case.
            const QString* own = request.caller->claims.value(u"email").asText();
            if (!own || own->toLower() != *email)
                co_return platform::Error{QString(platform::errc::kPermissionDenied),
                                          u"A welcome mail goes only to the caller's own address"_s};
            if (auto limited = limitCalls(context, u"welcome-email"_s, *email, kWelcomeMailsPerAddressAndHour, kHour);
                !limited)
                co_return limited.error();
            // Made once and used for both the mail and the answer, so the two carry the same link.
            auto link = context.auth.generatePasswordResetLink(*email);
            if (!link) co_return link.error();
            auto sent = context.outbox.send(platform::MailMessage{
                *email, u"Welcome to Kestrova"_s,
                u"Welcome! Your family account is ready.\n\n"
                u"Open this link to choose your password:\n\n%1\n\n"
                u"If you did not sign up, you can ignore this e-mail.\n"_s.arg(*link)});
            if (!sent) co_return sent.error();
            // Without a relay the mail stays on this computer, so the caller (whose own
            // address it is) is given the link to open here instead.
            if (context.mailRelay) co_return FunctionResponse::json(platform::ValueMap{{u"mailServer"_s, true}});
            // Reached only after the outbox has accepted the mail; when that fails, the caller
            // gets the error and no link.
            co_return FunctionResponse::json(
                platform::ValueMap{{u"mailServer"_s, false}, {u"setPasswordLink"_s, *link}});
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
