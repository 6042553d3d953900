/*
 * Turns a link from an alert mail into a timed setting on a device. One part loads or makes the
 * installation's key and computes the keyed hash of a link; the handler recomputes that hash from
 * the request and compares it. A genuine link then passes its try budget, its age, its action, the
 * device's existence and the one-use record, in that order, before anything is written. Tries,
 * failures and uses are all counted in the auth store, under three separate names.
 */
#include "server/functions/email_action.h"

#include "platform/auth/auth_store.h"
#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

// Seven days, 604,800,000 ms. The age check and the time a used link stays recorded are both
// computed from this, so a change moves the two together.
constexpr qint64 kLinkLifetimeMillis = 7 * 24 * 60 * 60 * 1000LL;
constexpr qint64 kClockSlackMillis = 5 * 60 * 1000;
// Tries per link: a guess at one link's hash never costs another link its budget, so
// nobody's junk can lock out a genuine link.
constexpr int kTriesPerLinkAndHour = 10;
// Failed tries recorded per hour in all; beyond it a wrong hash is refused without a
// record, so the record of tries stays bounded however many links are made up. A
// right hash is never held back by it.
constexpr int kFailuresRecordedPerHour = 1000;
// Under another name the existing key would not be found and a new one would be made, which voids
// every link already mailed.
constexpr char16_t kKeyFile[] = u"email_action.key";

// The handler returns this as an ordinary response, so the browser gets the success and error
// fields; a failure of the stores is passed on as an Error instead.
FunctionResponse refusal(int status, const QString& error) {
    return FunctionResponse::json(platform::ValueMap{{u"success"_s, false}, {u"error"_s, error}}, status);
}

// What an action sets, and for how long.
struct Effect {
    // Points at a string literal, which lives as long as the program, so an Effect can be copied
    // and returned freely.
    const char16_t* field;
    qint64 hours;
};

// Names a link by what it carries, so its tries and its use are counted on their own.
QString emailActionLinkKey(const EmailAction& action) {
    // The newline keeps neighbouring fields apart: without it "ab" followed by "c" would give the
    // same digest as "a" followed by "bc".
    const QByteArray fields =
        QStringList{action.action, action.email, action.deviceId, action.timeStamp}.join(u'\n').toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(fields.constData()), quint64(fields.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

FunctionResponse emailActionTooManyTries() {
    return refusal(429, u"Too many tries with this link. Please try again later."_s);
}

// The match is exact, case included, and the digit in a name is not a number of hours: "dnd2"
// gives doNotDisturbUntil for 5 hours. Any other text gives nullopt, which the handler answers
// with 400.
std::optional<Effect> effectOf(const QString& action) {
    if (action == u"snooze1") return Effect{u"snoozedUntil", 1};
    if (action == u"snooze2") return Effect{u"snoozedUntil", 5};
    if (action == u"dnd1") return Effect{u"doNotDisturbUntil", 1};
    if (action == u"dnd2") return Effect{u"doNotDisturbUntil", 5};
    return std::nullopt;
}

}  // namespace

// The order of the fields and the newline between them are part of the link format: changing
// either makes links already in mailboxes fail. The result is 64 lowercase hex digits for the
// 32-byte MAC, and the handler compares that text as it stands, so uppercase digits do not match.
QString emailActionHash(const QByteArray& key, const EmailAction& action) {
    const QByteArray message =
        QStringList{action.action, action.email, action.deviceId, action.timeStamp}.join(u'\n').toUtf8();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                                  quint64(message.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac).toHex());
}

// The header gives the length as a plain number so that its users need not include libsodium; the
// build stops here if the two ever differ.
static_assert(kEmailActionKeyBytes == crypto_auth_hmacsha256_KEYBYTES);

// An existing file is never replaced: one that cannot be read, or has the wrong length, is an
// error. Making a new key in its place would silently void all links signed with the old one.
Expected<QByteArray> loadEmailActionKey(const QString& directory) {
    const QString path = QDir(directory).filePath(QString::fromUtf16(kKeyFile));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return platform::Error{QString(platform::errc::kUnavailable), u"Cannot read the e-mail action key"_s};
        const QByteArray key = file.readAll();
        // The file holds the raw bytes and nothing else; a newline added by an editor makes it 33
        // bytes and the key counts as damaged.
        if (key.size() == crypto_auth_hmacsha256_KEYBYTES) return key;
        return platform::Error{QString(platform::errc::kDataLoss), u"The e-mail action key is damaged"_s};
    }
    // The bytes may start uninitialized because randombytes_buf fills all of them before the key
    // is used.
    QByteArray key(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    if (!QDir().mkpath(directory))
        return platform::Error{QString(platform::errc::kUnavailable), u"Cannot create the server's key folder"_s};
    // The key is handed out only once it is on disk; otherwise links signed with it would stop
    // working at the next start.
    if (auto saved = platform::saveFile(path, key, platform::FileAccess::OwnerOnly); !saved) return saved.error();
    return key;
}

// The handler keeps a reference to the context, so the context must outlive the registry entry.
void addEmailAction(const FunctionContext& context) {
    context.registry.add(u"groupA-email_action"_s, [&context = context](
                                                       FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
        const RequestFields fields(request.body);
        auto content = fields.optionalMap(u"content");
        if (!content) co_return refusal(400, u"The field \"content\" must be an object"_s);
        const RequestFields inner(*content);
        auto action = fields.text(u"action", 16);
        auto hash = fields.text(u"hash", 128);
        auto email = inner.email(u"email");
        auto deviceId = inner.documentId(u"deviceId");
        auto timeStamp = inner.text(u"timeStamp", 20);
        for (const auto* read : {&action, &hash, &email, &deviceId, &timeStamp})
            if (!*read) co_return refusal(400, read->error().message);

        // The hash is checked first, over the fields exactly as the link carried them.
        const EmailAction given{*action, *inner.body().value(u"email").asText(), *deviceId, *timeStamp};
        const QString linkKey = emailActionLinkKey(given);
        const QByteArray expected = emailActionHash(context.emailActionKey, given).toLatin1();
        const QByteArray presented = hash->toLatin1();
        // The sizes must be compared first, because sodium_memcmp reads expected.size() bytes from
        // both sides. Its time does not depend on where the first difference lies, which an
        // ordinary comparison would reveal.
        const bool genuine = presented.size() == expected.size() &&
                             sodium_memcmp(presented.constData(), expected.constData(), size_t(expected.size())) == 0;
        if (!genuine) {
            auto recorded = context.auth.countAttempt(u"email-action-failures"_s, u"all"_s, kFailuresRecordedPerHour, kHour);
            if (recorded) {
                // Shares its name and key with the count for genuine links below, so the eleventh
                // try with the same fields within the hour gets 429 instead of 403.
                if (auto counted = context.auth.countAttempt(u"email-action-tries"_s, linkKey, kTriesPerLinkAndHour, kHour);
                    !counted && counted.error().code == u"too-many-requests")
                    co_return emailActionTooManyTries();
            }
            co_return refusal(403, u"This link is not valid."_s);
        }
        if (auto counted = context.auth.countAttempt(u"email-action-tries"_s, linkKey, kTriesPerLinkAndHour, kHour);
            !counted) {
            if (counted.error().code == u"too-many-requests") co_return emailActionTooManyTries();
            co_return counted.error();
        }
        bool number = false;
        // Text that is not a number, or is too large for 64 bits, leaves number false and is
        // refused as expired.
        const qint64 madeAt = timeStamp->toLongLong(&number);
        const qint64 now = context.clock.nowMillis();
        // A link made at T is accepted from T - 300,000 ms to T + 604,800,000 ms, both ends
        // included; the slack allows for a clock that runs ahead of this one.
        if (!number || madeAt > now + kClockSlackMillis || now - madeAt > kLinkLifetimeMillis)
            co_return refusal(403, u"This link has expired."_s);
        const auto effect = effectOf(*action);
        if (!effect) co_return refusal(400, u"This action is not known."_s);

        // The device is looked up before the use is recorded, so a link to a device that is gone
        // is not marked as used.
        auto device = context.documents.collection(u"devices"_s).doc(*deviceId);
        auto reading = device.get();
        auto stored = co_await std::move(reading);
        if (!stored) co_return stored.error();
        if (!stored->exists()) co_return refusal(404, u"The device no longer exists."_s);
        // One use per link: the record of used links keeps each until the link would have
        // expired anyway, so it holds no more than the links still alive.
        const qint64 usableFor = (madeAt + kLinkLifetimeMillis + kClockSlackMillis - now) / 1000 + 1;
        // With a limit of 1 the first call passes and the next gets 409. A link used one day after
        // it was made is kept for 604,800 + 300 - 86,400 + 1 = 518,701 seconds; the 1 makes up for
        // the division rounding down. Recording comes before the write, so of two overlapping
        // requests only one applies the action.
        if (auto used = context.auth.countAttempt(u"email-action-used"_s, linkKey, 1, usableFor); !used) {
            if (used.error().code == u"too-many-requests")
                co_return refusal(409, u"This link has already been used."_s);
            co_return used.error();
        }
        // Counted from the click and not from the mail: "snooze2" opened three days later still
        // lasts five hours from now.
        const auto until = platform::Timestamp::fromMillisecondsSinceEpoch(now + effect->hours * kHour * 1000);
        // Merging changes just these three fields, so a snooze leaves a running doNotDisturbUntil
        // in place.
        auto writing = context.documents.collection(u"device_alert_settings"_s)
                           .doc(*deviceId)
                           .set(platform::ValueMap{{QString::fromUtf16(effect->field), until},
                                                   {u"changedBy"_s, *email},
                                                   {u"updatedAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now)}},
                                platform::firestore::SetOptions::merged());
        if (auto written = co_await std::move(writing); !written) co_return written.error();
        co_return FunctionResponse::json(platform::ValueMap{{u"success"_s, true}});
    });
}

}  // namespace server
