#include "server/functions/send_reset_password.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "server/function_registry.h"
#include "server/outbox.h"

#include <QDebug>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace server {

namespace {

// Enough for a parent who lost a mail or two; far too few to flood a mailbox or to
// try addresses one after another.
constexpr int kMailsPerAddress = 5;
constexpr int kRequestsPerCaller = 20;
constexpr qint64 kWindowSeconds = 60 * 60;
constexpr qsizetype kMaxEmailLength = 320;
// About as long as a reset link, for the mail an address without an account does not get.
constexpr qsizetype kResetLinkStandInLength = 110;

}  // namespace

void addSendResetPassword(FunctionRegistry& registry, platform::AuthStore& auth, Outbox& outbox, bool mailRelay,
                          QObject& owner) {
    registry.add(u"sendResetPassword"_s, [&registry, &auth, &outbox, mailRelay, &owner](
                                             FunctionRequest request) -> QCoro::Task<platform::Expected<FunctionResponse>> {
        const QString* given = request.body.value(u"email").asText();
        if (!given || given->trimmed().isEmpty())
            co_return FunctionResponse::text(u"The e-mail address is missing"_s, 400);
        const QString email = given->trimmed();
        if (email.size() > kMaxEmailLength || !platform::AuthStore::isValidEmail(email))
            co_return platform::Error{u"invalid-email"_s, u"The e-mail address is badly formatted."_s};
        // Decided before the address is looked up, so the answer is the same for every one.
        if (!mailRelay)
            co_return platform::Error{
                QString(platform::errc::kNoMailServer),
                u"No mail server is set up for this installation, so no e-mail can be sent"_s};

        // Counted whether or not the address has an account, so the limits tell nothing either.
        auto caller = registry.verifiedCaller(request);
        const QString callerKey = caller ? u"user:"_s + caller->uid : u"address:"_s + request.http.peerAddress;
        if (auto counted = auth.countAttempt(u"reset-caller"_s, callerKey, kRequestsPerCaller, kWindowSeconds); !counted)
            co_return counted.error();
        if (auto counted = auth.countAttempt(u"reset-email"_s, email.toLower(), kMailsPerAddress, kWindowSeconds);
            !counted)
            co_return counted.error();

        // Whether the address has an account decides only what happens after the answer:
        // the answer, and the time it takes, are the same for every address.
        // That work is done on this thread, which answers the next caller too, so an
        // address without an account costs the same: a stored record and a mail written,
        // which go nowhere.
        QTimer::singleShot(0, &owner, [&auth, &outbox, email] {
            auto link = auth.generatePasswordResetLink(email);
            if (!link && link.error().code != u"user-not-found") {
                qWarning().noquote() << u"A reset link could not be made: "_s + link.error().code;
                return;
            }
            const platform::MailMessage mail{
                email, u"Reset your password for Kestrova"_s,
                u"Open this link to choose a new password:\n\n%1\n\n"
                u"If you did not ask to reset your password, you can ignore this e-mail.\n"_s.arg(
                    link ? *link : QString(kResetLinkStandInLength, u'x'))};
            if (!link) {
                (void)auth.countAttempt(u"reset-no-account"_s, email.toLower(), kMailsPerAddress, kWindowSeconds);
                (void)outbox.rehearse(mail);
                return;
            }
            auto sent = outbox.send(mail);
            if (!sent) qWarning().noquote() << u"A reset mail could not be kept for sending: "_s + sent.error().code;
        });
        co_return FunctionResponse::empty();
    });
}

}  // namespace server
