/*
 * Keeps one short-lived code per address and account, and later tells whether typed letters match
 * it. Sending passes the refusals that need no lookup first (fields, membership, relay, caller
 * limit), then looks for a manager with the address, stores a salted digest and only then hands
 * over the mail. Checking rebuilds the same document name, recomputes the digest with the stored
 * salt, and removes or updates the document in one transaction. The two handlers share no state
 * but that collection and the context, which they hold by reference and which must therefore
 * outlive the registry.
 */
#include "server/functions/send_pin_verification_code.h"

#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/pin_code_alphabet.h"
#include "server/functions/request_fields.h"
#include "server/functions/user_lookup.h"
#include "server/outbox.h"

#include <sodium.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

namespace server {

namespace {

// The screen asks for at most three codes an hour; five leave room for a retry without
// letting a caller flood one address.
constexpr int kPinMailsPerAddressAndHour = 5;
// Counted before the address is looked up, so requests for an address that turns out to be no
// manager's use up this allowance too.
constexpr int kCodesPerCallerAndHour = 20;
// Bounds one caller's checks across all codes, while kWrongPinTries bounds the wrong guesses at a
// single code.
constexpr int kPinChecksPerCallerAndHour = 60;
constexpr int kPinCodeLength = 4;
constexpr qint64 kPinCodeLifetimeMillis = 60 * 60 * 1000;
// The wrong try that brings the count to this number removes the code, so four mistakes still
// leave a last try.
constexpr int kWrongPinTries = 5;
// Wider than kPinCodeLength, so an entry with a few letters too many still reaches the digest
// check and counts as a wrong try.
constexpr qsizetype kMaxTypedCodeLength = 16;

const QString kPinCodesCollection = u"pin_verification_codes"_s;

// Unkeyed BLAKE2b through libsodium, at its default length of 32 bytes. It serves both for
// document names and for the salted code digests.
QByteArray pinCodeHash(const QByteArray& input) {
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), nullptr, 0);
    return out;
}

// One document per address and account, named by a digest so the address is not its id.
QString pinCodeDocumentId(const QString& email, const QString& accountId) {
    // The line feed keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // give the same name. Sending and checking must both build the name here, or a stored code
    // would not be found again.
    return QString::fromLatin1(pinCodeHash((email + u'\n' + accountId).toUtf8()).toHex());
}

// Upper-casing makes the check ignore case: "abcd" and "ABCD" give the same digest under one salt.
// Sending and checking both go through here, so a change in how the letters are prepared makes
// codes already stored unusable.
QByteArray pinCodeDigest(const QByteArray& salt, const QString& letters) {
    return pinCodeHash(salt + letters.toUpper().toUtf8());
}

QString newPinCode() {
    QString letters;
    // randombytes_uniform draws evenly from zero up to, but not including, its bound. The bound is
    // one less than the array's size, so the last element of kPinCodeAlphabet is never drawn.
    for (int i = 0; i < kPinCodeLength; ++i)
        letters += QChar(kPinCodeAlphabet[randombytes_uniform(std::size(kPinCodeAlphabet) - 1)]);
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
            // The caller is dereferenced without a check; the handler relies on being registered
            // for signed-in callers only.
            if (auto member = requireAccount(*request.caller, *accountId); !member) co_return member.error();
            // Without a relay the code could only be read on this computer: nothing is
            // kept or written, and the answer is the same whoever the address belongs to.
            if (!context.mailRelay)
                co_return platform::Error{
                    QString(platform::errc::kNoMailServer),
                    u"No mail server is set up for this installation, so no e-mail can be sent"_s};

            if (auto limited =
                    limitCalls(context, u"pin-code-caller"_s, request.caller->uid, kCodesPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();

            auto finding = usersWithEmail(context, *email);
            auto users = co_await std::move(finding);
            if (!users) co_return users.error();
            // The code lets its reader choose a new PIN for anyone of the family, so it
            // goes to a manager's address only: a child never receives it.
            auto readingAccount = context.documents.collection(u"accounts"_s).doc(*accountId).get();
            const auto account = co_await std::move(readingAccount);
            if (!account) co_return account.error();
            // Stays null when the account does not exist or has no list of managers; isManager is
            // then false for every user and the request ends as not found.
            const platform::ValueList* managers =
                account->exists() ? account->data().value(u"accountManagers").asList() : nullptr;
            // Both sides have to agree: the user document must link the account, and the account
            // must list that user's id. A manager of some other account with this address does not
            // pass.
            const auto isManager = [&](const auto& user) {
                return linksAccount(user, *accountId) && managers &&
                       std::any_of(managers->begin(), managers->end(),
                                   [&](const Value& manager) { return manager == Value(user.id()); });
            };
            if (std::none_of(users->begin(), users->end(), isManager))
                co_return platform::Error{QString(platform::errc::kNotFound),
                                          u"The account has no manager with that address"_s};
            // Counted only once the address is known to be a manager's, so refused requests do not
            // use up the mails that address may get.
            if (auto limited = limitCalls(context, u"pin-code-email"_s, *email, kPinMailsPerAddressAndHour, kHour);
                !limited)
                co_return limited.error();

            // The plain letters exist only in this call and in the mail; the document gets the
            // salt and the digest.
            const QString letters = newPinCode();
            QByteArray salt(16, Qt::Uninitialized);
            randombytes_buf(salt.data(), size_t(salt.size()));
            // One hour is 3,600,000 ms, so a code stored at 1,000,000 stops being accepted at
            // 4,600,000.
            const qint64 expiresAt = context.clock.nowMillis() + kPinCodeLifetimeMillis;
            // Stored before the mail is handed over, so a code that reaches its reader can already
            // be checked. Since the name depends only on address and account, a second request
            // overwrites the first code and starts its count of wrong tries at zero.
            auto storing = context.documents.collection(kPinCodesCollection)
                               .doc(pinCodeDocumentId(*email, *accountId))
                               .set(ValueMap{{u"salt"_s, QString::fromLatin1(salt.toHex())},
                                             {u"digest"_s, QString::fromLatin1(pinCodeDigest(salt, letters).toHex())},
                                             {u"wrongTries"_s, qint64(0)},
                                             {u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(expiresAt)}});
            if (auto stored = co_await std::move(storing); !stored) co_return stored.error();

            auto sent = context.outbox.send(
                platform::MailMessage{*email, u"Your Kestrova PIN code"_s,
                                      u"Enter this code in Kestrova to set a new PIN:\n\n%1\n\n"
                                      u"If you did not ask for it, you can ignore this e-mail.\n"_s.arg(letters)});
            if (!sent) co_return sent.error();
            co_return FunctionResponse::empty();
        },
        FunctionRegistry::Caller::SignedIn);
}

void addVerifyPinVerificationCode(const FunctionContext& context) {
    context.registry.add(
        u"verifyPinVerificationCode"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            const RequestFields fields(request.body);
            auto email = fields.email(u"email");
            if (!email) co_return email.error();
            auto accountId = fields.documentId(u"accountId");
            if (!accountId) co_return accountId.error();
            auto typed = fields.text(u"verificationCode", kMaxTypedCodeLength);
            if (!typed) co_return typed.error();
            if (auto member = requireAccount(*request.caller, *accountId); !member) co_return member.error();
            if (auto limited =
                    limitCalls(context, u"pin-check-caller"_s, request.caller->uid, kPinChecksPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();

            const auto document =
                context.documents.collection(kPinCodesCollection).doc(pinCodeDocumentId(*email, *accountId));
            // The typed letters and the document reference live in this coroutine's frame, which
            // waits for the transaction below, so the lambda can take them by reference.
            const QString typedCode = *typed;
            // Read once, outside the transaction, so the body would judge expiry by the same
            // moment if it ran again.
            const qint64 now = context.clock.nowMillis();
            // Read and counted in one transaction: checks sent at once each count, so
            // the code goes after five wrong ones however they arrive.
            auto checking = context.documents.runTransaction<bool>(
                [&document, &typedCode,
                 now](platform::firestore::Transaction& transaction) -> QCoro::Task<Expected<bool>> {
                    auto reading = transaction.get(document);
                    auto stored = co_await std::move(reading);
                    if (!stored) co_return stored.error();
                    // No code was sent, or it was already used or dropped: the answer is the same
                    // false as for a wrong code, and nothing is written.
                    if (!stored->exists()) co_return false;
                    const ValueMap data = stored->data();
                    const Value* ttl = data.find(u"ttl");
                    // Expiry is decided here and does not depend on the document having been
                    // cleared away. A missing or mistyped "ttl" counts as expired, and so does one
                    // equal to the present moment.
                    const bool expired =
                        !ttl || !ttl->asTimestamp() || ttl->asTimestamp()->millisecondsSinceEpoch() <= now;
                    const QByteArray salt = QByteArray::fromHex(data.value(u"salt").toString().toLatin1());
                    const QByteArray digest = QByteArray::fromHex(data.value(u"digest").toString().toLatin1());
                    const QByteArray candidate = pinCodeDigest(salt, typedCode);
                    // sodium_memcmp reads the same number of bytes from both sides, so the sizes
                    // must be equal first; a missing digest decodes to no bytes and cannot match.
                    // Its running time does not show how many leading bytes were right.
                    const bool matches =
                        !expired && digest.size() == candidate.size() &&
                        sodium_memcmp(digest.constData(), candidate.constData(), size_t(digest.size())) == 0;
                    // Counts this try as if it were wrong; a match removes the document anyway. A
                    // stored 0 becomes 1 and is written back, while a stored 4 becomes 5 and the
                    // document goes. A missing count is taken as 5 and becomes 6, so such a code
                    // allows a single try.
                    const qint64 wrongTries = data.value(u"wrongTries").asInteger().value_or(kWrongPinTries) + 1;
                    // Used up, out of time or guessed at too often: the code is gone.
                    if (matches || expired || wrongTries >= kWrongPinTries)
                        transaction.remove(document);
                    else
                        transaction.update(document, ValueMap{{u"wrongTries"_s, wrongTries}});
                    co_return matches;
                });
            auto checked = co_await std::move(checking);
            // This tests whether the transaction succeeded, not whether the letters matched; a
            // wrong code passes here and is answered as a false result.
            if (!checked) co_return checked.error();
            co_return FunctionResponse::json(Value(ValueMap{{u"result"_s, *checked}}));
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
