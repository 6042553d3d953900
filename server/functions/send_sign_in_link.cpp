/*
 * Mails a sign-in link whose target is put together from the server's own base address and a path
 * the caller supplies. The path must fit a fixed pattern before it is used, then the caller's
 * membership and two hourly limits are checked, and only then is a link made and handed to the
 * outbox. The handler holds the context by reference, so the context must outlive the registry.
 */
#include "server/functions/send_sign_in_link.h"

#include "platform/auth/auth_store.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"
#include "server/outbox.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

constexpr int kMailsPerAddressAndHour = 5;
constexpr int kMailsPerCallerAndHour = 20;
// In seconds, unlike the millisecond lifetimes used elsewhere.
constexpr qint64 kHour = 60 * 60;
constexpr qsizetype kMaxPathLength = 512;

// The confirmation page with plain query parameters: nothing that could lead elsewhere.
bool isConfirmationPath(const QString& path) {
    // Built once, on the first call. "/confirm_email_route?id=7" fits, while
    // "/confirm_email_route/x" and "/confirm_email_route?to=//x" do not, because a slash is not
    // among the characters allowed after the question mark.
    static const QRegularExpression form(uR"(^/confirm_email_route(\?[A-Za-z0-9_\-.~=&%]*)?$)"_s);
    return form.match(path).hasMatch();
}

}  // namespace

void addSendSignInLink(const FunctionContext& context) {
    context.registry.add(
        u"sendSignInLink"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            const RequestFields fields(request.body);
            auto email = fields.email(u"email");
            if (!email) co_return email.error();
            auto accountId = fields.documentId(u"accountId");
            if (!accountId) co_return accountId.error();
            auto path = fields.text(u"path", kMaxPathLength);
            if (!path) co_return path.error();
            if (!isConfirmationPath(*path))
                co_return RequestFields::invalid(u"path", u"must be the e-mail confirmation page"_s);
            if (auto member = requireAccount(*request.caller, *accountId); !member) co_return member.error();
            // The caller's limit comes first, so a caller who is over it returns before the
            // address's own allowance is touched.
            if (auto limited = limitCalls(context, u"sign-in-link-caller"_s, request.caller->uid, kMailsPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();
            if (auto limited = limitCalls(context, u"sign-in-link-email"_s, *email, kMailsPerAddressAndHour, kHour);
                !limited)
                co_return limited.error();

            // The web edition routes by the part after "#".
            auto link = context.auth.generateSignInWithEmailLink(*email, context.webBaseUrl + u"/#"_s + *path);
            if (!link) co_return link.error();
            // The link travels only in the mail. The answer stays empty, so the caller does not
            // learn a link that signs in whoever reads that address.
            auto sent = context.outbox.send(platform::MailMessage{
                *email, u"Confirm your e-mail address for Kestrova"_s,
                u"Open this link to confirm your e-mail address and sign in:\n\n%1\n\n"
                u"If you did not expect this e-mail, you can ignore it.\n"_s.arg(*link)});
            if (!sent) co_return sent.error();
            co_return FunctionResponse::empty();
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
