/*
 * Keeps an invitation to a new e-mail login until its link is followed, then turns it into a real
 * login. `make` stores the password's hash and the token's digest and hands the token back, `link`
 * puts that token into the address to be mailed, and `confirm` takes the token from the link
 * again. Confirming has two stages: a transaction that checks and removes the pending document,
 * then, outside it, the membership check, the login and the user document. The two stages share
 * only the values copied out of the removed document.
 */
#include "server/functions/pending_logins.h"

#include "platform/auth/auth_store.h"
#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value.h"

#include <QUrl>

#include <sodium.h>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

namespace server {

namespace {

// Hashes the token's hex text, not the bytes it stands for, so a token with its letters in another
// case does not match. A fast hash without salt is enough because the token is 32 random bytes and
// not something a person chose.
QByteArray pendingLoginTokenDigest(const QString& token) {
    const QByteArray input = token.toLatin1();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), nullptr, 0);
    return out;
}

// A wrong length, a missing document and a wrong digest share this one answer, so it does not
// reveal whether an invitation is waiting for the user.
Error pendingLoginUnknown() {
    return Error{u"invalid-action-code"_s, u"The link is not valid any more. Ask for a new invitation."_s};
}

// What a used-up pending login held.
struct TakenPendingLogin {
    // All three stay empty when the login had expired; `confirm` tells expiry from success by
    // that.
    QString accountId;
    QString email;
    QString passwordHash;
};

}  // namespace

QCoro::Task<Expected<QString>> PendingLogins::make(QString userId, QString accountId, QString email,
                                                   QString password) const {
    // Hashing comes first, so a refused password leaves an earlier invitation of the user
    // untouched.
    auto hashing = auth.hashNewPassword(password);
    auto hash = co_await std::move(hashing);
    if (!hash) co_return hash.error();
    // The 32 random bytes become 64 hex characters, the length `confirm` insists on.
    QByteArray secret(kTokenBytes, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secret.size()));
    const QString token = QString::fromLatin1(secret.toHex());
    const qint64 now = clock.nowMillis();
    auto writing = documents.collection(QString::fromUtf16(kCollection))
                       .doc(userId)
                       .set(ValueMap{
                           {u"accountId"_s, accountId},
                           {u"email"_s, email},
                           {u"passwordHash"_s, *hash},
                           {u"tokenDigest"_s, QString::fromLatin1(pendingLoginTokenDigest(token).toHex())},
                           {u"createdAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now)},
                           {u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now + kLifetimeSeconds * 1000)},
                       });
    // The token is handed out only once its digest is stored, so no link can be mailed that was
    // never valid.
    if (auto written = co_await std::move(writing); !written) co_return written.error();
    co_return token;
}

QString PendingLogins::link(const QString& userId, const QString& token) const {
    // Only the scheme, host and port of the configured address remain.
    const QString base =
        QUrl(auth.options().actionUrl).toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The user id is percent-encoded so that a "&" or "#" in it cannot cut the link short; the
    // token is plain hex and needs none. What follows the "#" is not sent to the web server by a
    // browser.
    return base + u"/#/confirm_login?user="_s + QString::fromUtf8(QUrl::toPercentEncoding(userId)) + u"&token="_s +
           token;
}

QCoro::Task<Expected<void>> PendingLogins::confirm(QString userId, QString token) const {
    if (token.size() != kTokenBytes * 2) co_return pendingLoginUnknown();
    const auto document = documents.collection(QString::fromUtf16(kCollection)).doc(userId);
    const QByteArray candidate = pendingLoginTokenDigest(token);
    const qint64 now = clock.nowMillis();
    // Read and used up in one transaction: of two tabs that follow the same link at
    // once, one makes the login.
    auto taking = documents.runTransaction<TakenPendingLogin>(
        [&document, &candidate,
         now](platform::firestore::Transaction& transaction) -> QCoro::Task<Expected<TakenPendingLogin>> {
            auto reading = transaction.get(document);
            auto stored = co_await std::move(reading);
            if (!stored) co_return stored.error();
            if (!stored->exists()) co_return pendingLoginUnknown();
            const ValueMap data = stored->data();
            // A document without a digest yields an empty array here and fails the size check
            // below.
            const QByteArray digest = QByteArray::fromHex(data.value(u"tokenDigest").toString().toLatin1());
            // The sizes must agree first, as sodium_memcmp reads the same number of bytes from
            // both sides. It takes equally long wherever they differ, so timing does not show how
            // much of a guess was right.
            if (digest.size() != candidate.size() ||
                sodium_memcmp(digest.constData(), candidate.constData(), size_t(digest.size())) != 0)
                co_return pendingLoginUnknown();
            // Removal follows the digest check, so a wrong token cannot destroy somebody's
            // invitation.
            transaction.remove(document);
            const Value* ttl = data.find(u"ttl");
            // A missing "ttl" counts as expired, and so does one equal to the present moment.
            // Expiry is returned as an empty value and not as an error, so that the transaction
            // still commits the removal.
            if (!ttl || !ttl->asTimestamp() || ttl->asTimestamp()->millisecondsSinceEpoch() <= now)
                co_return TakenPendingLogin{};  // expired: removed all the same
            co_return TakenPendingLogin{data.value(u"accountId").toString(), data.value(u"email").toString(),
                                        data.value(u"passwordHash").toString()};
        });
    auto taken = co_await std::move(taking);
    if (!taken) co_return taken.error();
    if (taken->email.isEmpty() || taken->passwordHash.isEmpty() || taken->accountId.isEmpty())
        co_return Error{u"expired-action-code"_s, u"The link has expired. Ask for a new invitation."_s};

    // The member may have left the family since the invitation.
    const auto user = documents.collection(u"users"_s).doc(userId);
    auto reading = user.get();
    auto member = co_await std::move(reading);
    if (!member) co_return member.error();
    const ValueMap* accounts = member->data().value(u"accountsMap").asMap();
    if (!member->exists() || !accounts || !accounts->contains(taken->accountId))
        co_return Error{QString(platform::errc::kNotFound), u"The family has no such member any more"_s};

    // The new login first: the old address signs in until this one works.
    auto made = auth.setEmailAndPasswordHash(userId, taken->email, taken->passwordHash, true,
                                             ValueMap{{u"account_id"_s, taken->accountId}});
    // When the login is refused, for instance because the address is taken, the user document
    // keeps its old address.
    if (!made) co_return made.error();
    auto writing = user.update(ValueMap{{u"email"_s, taken->email}, {u"metadata.emailConfirmed"_s, true}});
    if (auto written = co_await std::move(writing); !written) co_return written.error();
    co_return Expected<void>();
}

}  // namespace server
