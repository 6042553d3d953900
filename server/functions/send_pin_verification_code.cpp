#include "server/functions/send_pin_verification_code.h"

#include "platform/core/error_codes.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/pin_code_alphabet.h"
#include "server/functions/request_fields.h"
#include "server/functions/user_lookup.h"
#include "server/outbox.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

// The screen asks for at most three codes an hour; five leave room for a retry without
// letting a caller flood one address.
constexpr int kPinMailsPerAddressAndHour = 5;
constexpr int kCodesPerCallerAndHour = 20;
constexpr int kPinCodeLength = 4;

// The letters of "n,n,n,n", or nothing when the text is not four positions 0–25.
std::optional<QString> codeLetters(const QString& positions) {
    const QStringList parts = positions.split(u',');
    if (parts.size() != kPinCodeLength) return std::nullopt;
    QString letters;
    for (const QString& part : parts) {
        bool number = false;
        const int position = part.size() <= 2 ? part.toInt(&number) : -1;
        if (!number || position < 0 || position >= 26 || !std::all_of(part.begin(), part.end(), [](QChar c) {
                return c >= u'0' && c <= u'9';
            }))
            return std::nullopt;
        letters += QChar(kPinCodeAlphabet[position]);
    }
    return letters;
}

}  // namespace

void addSendPinVerificationCode(const FunctionContext& context) {
    context.registry.add(
        u"sendPinVerificationCode"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            const RequestFields fields(request.body);
            auto email = fields.email(u"email");
            if (!email) co_return email.error();
            auto accountId = fields.documentId(u"accountId");
            if (!accountId) co_return accountId.error();
            auto positions = fields.text(u"verificationCode", 16);
            if (!positions) co_return positions.error();
            const auto letters = codeLetters(*positions);
            if (!letters) co_return RequestFields::invalid(u"verificationCode", u"must be four positions 0-25"_s);
            if (auto member = requireAccount(*request.caller, *accountId); !member) co_return member.error();

            if (auto limited = limitCalls(context, u"pin-code-caller"_s, request.caller->uid, kCodesPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();

            auto finding = usersWithEmail(context, *email);
            auto users = co_await std::move(finding);
            if (!users) co_return users.error();
            if (std::none_of(users->begin(), users->end(), [&](const auto& user) { return linksAccount(user, *accountId); }))
                co_return platform::Error{QString(platform::errc::kNotFound), u"The account has no user with that address"_s};
            if (auto limited = limitCalls(context, u"pin-code-email"_s, *email, kPinMailsPerAddressAndHour, kHour); !limited)
                co_return limited.error();

            auto sent = context.outbox.send(platform::MailMessage{
                *email, u"Your Kestrova PIN code"_s,
                u"Enter this code in Kestrova to set a new PIN:\n\n%1\n\n"
                u"If you did not ask for it, you can ignore this e-mail.\n"_s.arg(*letters)});
            if (!sent) co_return sent.error();
            co_return FunctionResponse::empty();
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
