#include "server/functions/send_reset_password.h"

#include "platform/auth/auth_store.h"
#include "server/function_registry.h"
#include "server/outbox.h"

using namespace Qt::StringLiterals;

namespace server {

void addSendResetPassword(FunctionRegistry& registry, platform::AuthStore& auth, Outbox& outbox) {
    registry.add(u"sendResetPassword"_s,
                 [&auth, &outbox](FunctionRequest request) -> QCoro::Task<platform::Expected<FunctionResponse>> {
                     const QString* email = request.body.value(u"email").asText();
                     if (!email || email->trimmed().isEmpty())
                         co_return FunctionResponse::text(u"The e-mail address is missing"_s, 400);
                     auto link = auth.generatePasswordResetLink(*email);
                     if (!link) co_return link.error();
                     auto sent = outbox.send(platform::MailMessage{
                         email->trimmed(), u"Reset your password for Kestrova"_s,
                         u"Open this link to choose a new password:\n\n%1\n\n"
                         u"If you did not ask to reset your password, you can ignore this e-mail.\n"_s.arg(*link)});
                     if (!sent) co_return sent.error();
                     co_return FunctionResponse::empty();
                 });
}

}  // namespace server
