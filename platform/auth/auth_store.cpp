/*
 * Holds the accounts and decides whom a password, mailed code, custom token or refresh token
 * stands for, and which identity tokens still count. open prepares the signing key and the
 * records, from the folder or from shared records set beforehand, and work on accounts fails until
 * it has succeeded. Refresh tokens and mailed codes are random and stored only as digests, while
 * identity and custom tokens are signed with key_ and checked in readJwt. Revocation moves
 * tokensValidAfter on the user and deletes the refresh tokens in one transaction, then signals
 * tell the clients. Passwords are hashed in the background, so coroutines that use the records
 * look at them again after the wait.
 */
#include "platform/auth/auth_store.h"

#include "platform/core/background_task.h"
#include "platform/core/file_saving.h"
#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Identity and custom tokens are signed with the same key and have the same header; the audience
// is what keeps one kind from being taken for the other.
const QString kIdTokenAudience = u"kestrova"_s;
const QString kCustomTokenAudience = u"kestrova-custom-token"_s;
const QString kIssuer = u"https://securetoken.kestrova.local/kestrova"_s;
constexpr int kMinPasswordLength = AuthStore::kMinPasswordChars;
// Long enough for any passphrase; longer ones are refused before they are hashed.
constexpr int kMaxPasswordLength = AuthStore::kMaxPasswordChars;
// verifyPassword counts under this name and confirmPasswordReset clears under it, so both have to
// use the same one.
const QString kSignInBucket = u"sign-in"_s;
const QString kMigratedFromJson = u"migratedFromJson"_s;
const QString kSharedSigningKey = u"signingKey"_s;
constexpr int kMaxClaimsBytes = 1000;

Error fail(const char16_t* code, const QString& message) { return Error{QString::fromUtf16(code), message}; }

// Names the tokens use themselves: no custom, developer or session claim may take them.
const QSet<QString>& reservedClaims() {
    static const QSet<QString> reserved{u"acr"_s, u"amr"_s, u"at_hash"_s, u"aud"_s, u"auth_time"_s, u"azp"_s,
                                        u"cnf"_s, u"c_hash"_s, u"exp"_s, u"firebase"_s, u"iat"_s, u"iss"_s,
                                        u"jti"_s, u"nbf"_s, u"nonce"_s, u"sub"_s, u"user_id"_s};
    return reserved;
}

// Reports the first reserved name it meets. Only the top level is checked: a reserved word inside
// a nested map is no conflict, because claims are merged into the token by their top-level keys.
Expected<void> checkClaimNames(const ValueMap& claims) {
    for (const auto& key : claims.keys())
        if (reservedClaims().contains(key))
            return fail(u"invalid-argument", u"The claim \"%1\" is reserved"_s.arg(key));
    return {};
}

// The URL alphabet without padding lets the text stand in tokens and links as it is. 32 bytes
// become 43 characters.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Only the one canonical text of the bytes: no padding, no stray bits in the last
// character, so a token has exactly one valid form.
std::optional<QByteArray> fromBase64Url(QStringView text) {
    const QByteArray latin = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::Base64UrlEncoding |
                                                             QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Encoding again shows whether the text was the canonical one. "QQ" and "QR" both stand for
    // the byte 65 when leftover bits are ignored, but only "QQ" comes back unchanged.
    if (decoded.decoded.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) != latin)
        return std::nullopt;
    return decoded.decoded;
}

QByteArray randomBytes(size_t size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    randombytes_buf(bytes.data(), size);
    return bytes;
}

// Gives 64 hex characters that serve as the lookup key for refresh tokens, mailed codes and used
// custom tokens. A fast hash without salt is enough here because the inputs contain long random
// parts; passwords go through hashPassword instead.
QString digest(const QString& secret) {
    const QByteArray input = secret.toUtf8();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(input.constData()), quint64(input.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

QString normalEmail(const QString& email) { return email.trimmed().toLower(); }

QString textOf(const Value& value) { return value.asText() ? *value.asText() : QString(); }

Error tooLong() {
    return fail(u"invalid-password", u"Password should be at most %1 characters"_s.arg(kMaxPasswordLength));
}

// Missing fields and fields of the wrong kind take defaults instead of failing: no address, no
// claims, not disabled, times of 0. The shape of the whole file is checked beforehand in
// wellFormedAccounts.
AuthUserRecord userFromMap(const ValueMap& map) {
    AuthUserRecord u;
    u.uid = textOf(map.value(u"uid"));
    if (const QString* email = map.value(u"email").asText()) u.email = *email;
    u.passwordHash = textOf(map.value(u"passwordHash"));
    u.emailVerified = map.value(u"emailVerified").asBool().value_or(false);
    u.disabled = map.value(u"disabled").asBool().value_or(false);
    if (const ValueMap* claims = map.value(u"customClaims").asMap()) u.customClaims = *claims;
    u.createdAt = map.value(u"createdAt").asInteger().value_or(0);
    u.tokensValidAfter = map.value(u"tokensValidAfter").asInteger().value_or(0);
    return u;
}

// Parts of the wrong kind are damage too: read past, they would be lost.
bool wellFormedAccounts(const Value& accounts) {
    // A part that is absent counts as empty. The migration relies on this check when it
    // dereferences the map of a user entry without testing it.
    for (const char16_t* part : {u"users", u"codes", u"refreshTokens"}) {
        const Value& entries = accounts[part];
        if (entries.isNull()) continue;
        const ValueMap* map = entries.asMap();
        if (!map) return false;
        for (const auto& [key, entry] : *map)
            if (!entry.isMap()) return false;
    }
    return true;
}

// The one header the tokens have; any other is refused.
const QString& jwtHeader() {
    // readJwt compares this text exactly, so any change to it, even a space, makes the tokens
    // already handed out invalid.
    static const QString header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}

QString withQuery(const QString& base, const QList<std::pair<QString, QString>>& items) {
    QUrl url(base);
    QUrlQuery query(url);
    // Items already in the query of the base address stay, and the new ones follow. Values are
    // encoded first so that a & inside one goes in as %26 and does not start another item.
    for (const auto& [key, value] : items) query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace

AuthStore::AuthStore(QString directory, AuthOptions options, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), options_(std::move(options)) {
    // Expiry, throttling and revocation all read this clock, so a clock passed in the options
    // governs them together.
    if (!options_.clock) options_.clock = [] { return QDateTime::currentDateTimeUtc(); };
}

// Overwrites the key before its memory is given back; sodium_memzero is not optimised away as a
// plain clearing loop could be.
AuthStore::~AuthStore() { sodium_memzero(key_.data(), size_t(key_.size())); }

QDateTime AuthStore::now() const { return options_.clock(); }

qint64 AuthStore::nowSeconds() const { return options_.clock().toSecsSinceEpoch(); }

// open_ is set last, so a failure at any step leaves the store closed and open can be called
// again. Calling it once more after success does nothing.
Expected<void> AuthStore::open() {
    if (open_) return {};
    if (sodium_init() < 0) return fail(u"unavailable", u"The cryptography library cannot start"_s);
    if (!QDir().mkpath(directory_)) return fail(u"unavailable", u"Cannot create the folder %1"_s.arg(directory_));
    // A folder needs the execute bit as well, or its owner could not enter it.
    QFile::setPermissions(directory_, kOwnerOnly | QFileDevice::ExeOwner);

    // Shared records bring their own storage, so neither the database in the folder nor the import
    // of the old accounts file applies to them.
    if (sharedRecords_) {
        if (auto key = openSharedKey(); !key) return key;
        open_ = true;
        return {};
    }
    if (auto key = openFolderKey(); !key) return key;
    auto database = std::make_unique<AccountDatabase>();
    if (auto opened = database->open(QDir(directory_).filePath(u"accounts.sqlite"_s)); !opened) return opened;
    // The migration writes through records_, so the database must be in place before it runs.
    records_ = std::move(database);
    if (auto migrated = migrateAccountsFile(); !migrated) return migrated;
    open_ = true;
    return {};
}

// Has to be called before open. A later call, or one with null, is ignored without an error.
void AuthStore::useSharedRecords(std::unique_ptr<AccountRecords> records) {
    if (open_ || !records) return;
    records_ = std::move(records);
    sharedRecords_ = true;
}

Expected<void> AuthStore::openFolderKey() {
    const QString keyPath = QDir(directory_).filePath(u"signing.key"_s);
    QFile keyFile(keyPath);
    if (keyFile.exists()) {
        if (!keyFile.open(QIODevice::ReadOnly)) return fail(u"unavailable", u"Cannot read the signing key"_s);
        key_ = keyFile.readAll();
        // A key of the wrong length is an error and is not replaced: with a new key, tokens signed
        // earlier would no longer verify. The length also matters to sign, which hands over the
        // key without its size.
        if (key_.size() != crypto_auth_hmacsha256_KEYBYTES)
            return fail(u"FormatException", u"The signing key %1 is damaged"_s.arg(keyPath));
        QFile::setPermissions(keyPath, kOwnerOnly);
    } else {
        key_ = randomBytes(crypto_auth_hmacsha256_KEYBYTES);
        // Whole or not at all: a key cut short would shut every account out on the next start.
        if (!saveFile(keyPath, key_, FileAccess::OwnerOnly))
            return fail(u"unavailable", u"Cannot write the signing key %1"_s.arg(keyPath));
    }
    return {};
}

// The key kept with the shared accounts; the first process to start makes it.
Expected<void> AuthStore::openSharedKey() {
    auto key = sharedKey(kSharedSigningKey, crypto_auth_hmacsha256_KEYBYTES);
    if (!key) return key.error();
    key_ = *key;
    return {};
}

// Makes a candidate key on each call but uses whatever metaOrInsert returns, so that processes
// starting together can agree on one. The key is kept as Base64 text under its name. Asking for
// the same name with another size later fails as damaged.
Expected<QByteArray> AuthStore::sharedKey(const QString& name, int bytes) {
    if (!sharedRecords_ || !records_) return fail(u"unavailable", u"No accounts are shared"_s);
    QByteArray made = randomBytes(size_t(bytes));
    auto kept = records_->metaOrInsert(name, QString::fromLatin1(made.toBase64()));
    // The candidate may have become the kept key, so this copy is wiped before any return below.
    sodium_memzero(made.data(), size_t(made.size()));
    if (!kept) return kept.error();
    QByteArray key = QByteArray::fromBase64(kept->toLatin1());
    if (key.size() != bytes) return fail(u"FormatException", u"The key %1 kept with the accounts is damaged"_s.arg(name));
    return key;
}

// The accounts of earlier versions were one JSON file, rewritten whole on every change.
// It is read into the database in one transaction and removed only once that has
// committed; a damaged file fails with "FormatException" and is left as it is.
Expected<void> AuthStore::migrateAccountsFile() {
    const QString path = QDir(directory_).filePath(u"accounts.json"_s);
    QFile accounts(path);
    if (!accounts.exists()) return {};
    if (records_->meta(kMigratedFromJson)) {  // committed before; the removal did not happen
        accounts.remove();
        return {};
    }
    if (!accounts.open(QIODevice::ReadOnly)) return fail(u"unavailable", u"Cannot read the accounts"_s);
    auto parsed = parseJson(QByteArrayView(accounts.readAll()));
    accounts.close();
    if (!parsed || !parsed->isMap() || !wellFormedAccounts(*parsed))
        return fail(u"FormatException", u"The accounts file %1 is damaged"_s.arg(path));
    auto imported = records_->transaction([&]() -> Expected<void> {
        if (const ValueMap* users = (*parsed)[u"users"].asMap())
            for (const auto& [uid, entry] : *users) {
                AuthUserRecord u = userFromMap(*entry.asMap());
                // The map key is the uid that counts; a different uid inside the entry is
                // overwritten.
                u.uid = uid;
                // Addresses from the file are brought to the normal form, or later lookups would
                // miss them.
                if (u.email) u.email = normalEmail(*u.email);
                if (auto put = records_->putUser(u); !put) return put;
            }
        const qint64 now = nowSeconds();
        // The keys of codes and refresh tokens go into the digest fields as they stand; nothing is
        // hashed here. An entry without an expiry gets 0 and so counts as expired.
        if (const ValueMap* codes = (*parsed)[u"codes"].asMap())
            for (const auto& [key, code] : *codes)
                if (auto put = records_->putActionCode(StoredActionCode{key, textOf(code[u"operation"]), textOf(code[u"email"]),
                                                                  code[u"expiresAt"].asInteger().value_or(0)},
                                                 now);
                    !put)
                    return put;
        if (const ValueMap* tokens = (*parsed)[u"refreshTokens"].asMap())
            for (const auto& [key, token] : *tokens)
                if (auto put = records_->putRefreshToken(
                        key, StoredRefreshToken{textOf(token[u"uid"]), token[u"issuedAt"].asInteger().value_or(0),
                                                token[u"claims"].asMap() ? *token[u"claims"].asMap() : ValueMap()});
                    !put)
                    return put;
        // Written in the same transaction as the accounts, the marker exists exactly when the
        // import has been committed. Without it the next open would import the file a second time,
        // over newer changes.
        return records_->setMeta(kMigratedFromJson, QString::number(now));
    });
    if (!imported) return imported;
    // A failed removal does no harm: the marker makes the next open skip the import and try the
    // removal again.
    accounts.remove();
    return {};
}

bool AuthStore::isValidEmail(const QString& email) {
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    return pattern.match(email.trimmed()).hasMatch();
}

// Needs records_, so callers make sure the store is open first.
QString AuthStore::newUid() const {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    do {
        uid.clear();
        // The array ends in a zero byte, so subtracting 1 leaves the 62 letters and digits.
        // randombytes_uniform picks each with the same chance, which a remainder of a random byte
        // would not.
        for (int i = 0; i < 28; ++i) uid += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    } while (records_->userByUid(uid));
    return uid;
}

// A closed store looks like a missing user here. Methods that begin with this lookup therefore
// report user-not-found, not unavailable, before open.
std::optional<AuthUserRecord> AuthStore::userByUid(const QString& uid) const {
    if (!open_) return std::nullopt;
    return records_->userByUid(uid);
}

// Brings the address to the normal form itself, so callers may pass it as it was typed.
std::optional<AuthUserRecord> AuthStore::userByEmail(const QString& email) const {
    if (!open_) return std::nullopt;
    return records_->userByEmail(normalEmail(email));
}

QCoro::Task<Expected<AuthUserRecord>> AuthStore::createUser(QString email, QString password) {
    if (!open_) co_return fail(u"unavailable", u"The accounts are not open"_s);
    email = normalEmail(email);
    if (!isValidEmail(email)) co_return fail(u"invalid-email", u"The e-mail address is badly formatted."_s);
    // size counts UTF-16 units, not bytes or visible characters: a character outside the basic
    // plane, such as most emoji, counts as two.
    if (password.size() < kMinPasswordLength)
        co_return fail(u"weak-password", u"Password should be at least 6 characters"_s);
    if (password.size() > kMaxPasswordLength) co_return tooLong();
    if (userByEmail(email))
        co_return fail(u"email-already-in-use", u"The email address is already in use by another account."_s);
    // The job gets copies of the password and the cost settings and does not touch the store,
    // which may change or go while it runs.
    auto hashing = platform::inBackground(
        [password, ops = options_.opsLimit, mem = options_.memLimit] { return hashPassword(password, ops, mem); });
    const QString hash = co_await std::move(hashing);
    if (hash.isEmpty()) co_return fail(u"unavailable", u"The password could not be hashed"_s);
    if (userByEmail(email))  // created by another call while hashing
        co_return fail(u"email-already-in-use", u"The email address is already in use by another account."_s);
    AuthUserRecord record;
    record.uid = newUid();
    record.email = email;
    record.passwordHash = hash;
    record.createdAt = nowSeconds();
    if (auto saved = records_->putUser(record); !saved) co_return saved.error();
    // Emitted after the save, so a receiver can look the new user up.
    Q_EMIT userCreated(record.uid);
    co_return record;
}

// Counts one attempt for the key and fails once the limit is exceeded, until the window has
// passed. Sign-ins use it to slow down guessing; useCustomToken uses it with a limit of 1, so the
// first use passes and a second is refused.
Expected<void> AuthStore::countAttempt(const QString& bucket, const QString& key, int limit, qint64 windowSeconds) {
    if (!open_) return fail(u"unavailable", u"The accounts are not open"_s);
    const qint64 now = nowSeconds();
    auto counted = records_->countAttempt(bucket, key, limit, now, now + windowSeconds);
    if (!counted) return counted.error();
    if (!*counted) return fail(u"too-many-requests", u"Too many attempts; try again later."_s);
    return {};
}

QCoro::Task<Expected<AuthUserRecord>> AuthStore::verifyPassword(QString email, QString password) {
    if (!open_) co_return fail(u"unavailable", u"The accounts are not open"_s);
    email = normalEmail(email);
    if (!isValidEmail(email)) co_return fail(u"invalid-email", u"The e-mail address is badly formatted."_s);
    // Every attempt is counted as a failure before the password is checked, in one step
    // with the check of the count, so overlapping guesses cannot pass the limit together;
    // a right password clears the count.
    if (auto counted = countAttempt(kSignInBucket, email, options_.maxFailedSignIns, options_.throttleWindowSeconds);
        !counted) {
        // Only the limit gets the wording for sign-ins. A storage error passes through unchanged,
        // and the attempt stops there, since it could not be counted.
        if (counted.error().code != u"too-many-requests") co_return counted.error();
        co_return fail(u"too-many-requests",
                       u"Access to this account has been temporarily disabled due to many failed login attempts."_s);
    }
    // An unknown address, a login without a password and a wrong password take the same
    // hashing time and give the same answer, so neither tells which addresses have logins.
    auto user = userByEmail(email);
    const bool known = user && !user->passwordHash.isEmpty();
    // The substitute hash is made on first need, with the same cost settings as real ones, and
    // kept for later calls.
    if (!known && dummyHash_.isEmpty()) {
        auto hashing = platform::inBackground([ops = options_.opsLimit, mem = options_.memLimit] {
            return hashPassword(QStringLiteral("no login has this password"), ops, mem);
        });
        dummyHash_ = co_await std::move(hashing);
    }
    bool matches = false;
    // An overlong password is treated as a wrong one without hashing, whether or not the address
    // is known.
    if (password.size() <= kMaxPasswordLength) {
        auto checking = platform::inBackground(
            [hash = known ? user->passwordHash : dummyHash_, password] { return checkPassword(hash, password); });
        // The check is awaited before known is looked at, so the hashing time is spent in both
        // cases. A match with the substitute hash must not count, since there is no user behind
        // it.
        matches = co_await std::move(checking) && known;
    }
    if (!matches) co_return fail(u"wrong-password", u"The password is invalid or the user does not have a password."_s);
    // Told only to someone who gave the right password; others get the same answer as for a wrong
    // one.
    if (user->disabled) co_return fail(u"user-disabled", u"The user account has been disabled."_s);
    if (auto cleared = records_->clearAttempts(kSignInBucket, email); !cleared) co_return cleared.error();
    // As it is now, after the wait: the account may have gone or been disabled meanwhile.
    auto current = userByUid(user->uid);
    if (!current) co_return fail(u"user-not-found", u"There is no user record corresponding to this identifier."_s);
    if (current->disabled) co_return fail(u"user-disabled", u"The user account has been disabled."_s);
    co_return *current;
}

// Returns an existing account as it is, even a disabled one, which startSession then refuses. A
// new account has just a uid and a creation time: without address and password hash it cannot be
// used with verifyPassword.
Expected<AuthUserRecord> AuthStore::ensureUser(const QString& uid) {
    if (!open_) return fail(u"unavailable", u"The accounts are not open"_s);
    if (auto existing = userByUid(uid)) return *existing;
    AuthUserRecord record;
    record.uid = uid;
    record.createdAt = nowSeconds();
    if (auto saved = records_->putUser(record); !saved) return saved.error();
    Q_EMIT userCreated(uid);
    return record;
}

// Gives an account an address and password, creating it under the given uid if there is none.
// claimsIfNew is checked in either case but used only for a new account; an existing one keeps its
// own claims.
QCoro::Task<Expected<AuthUserRecord>> AuthStore::setEmailAndPassword(QString uid, QString email, QString password,
                                                                     ValueMap claimsIfNew) {
    if (!open_) co_return fail(u"unavailable", u"The accounts are not open"_s);
    if (auto named = checkClaimNames(claimsIfNew); !named) co_return named.error();
    email = normalEmail(email);
    if (!isValidEmail(email)) co_return fail(u"invalid-email", u"The e-mail address is badly formatted."_s);
    if (password.size() < kMinPasswordLength)
        co_return fail(u"weak-password", u"Password should be at least 6 characters"_s);
    if (password.size() > kMaxPasswordLength) co_return tooLong();
    // An address held by the same uid is no conflict, which allows a new password under the old
    // address. The check runs before the hashing to fail early and again after it, because the
    // address can be taken during the wait.
    auto takenByAnother = [&] {
        auto holder = userByEmail(email);
        return holder && holder->uid != uid;
    };
    if (takenByAnother())
        co_return fail(u"email-already-in-use", u"The email address is already in use by another account."_s);
    auto hashing = platform::inBackground(
        [password, ops = options_.opsLimit, mem = options_.memLimit] { return hashPassword(password, ops, mem); });
    const QString hash = co_await std::move(hashing);
    if (hash.isEmpty()) co_return fail(u"unavailable", u"The password could not be hashed"_s);
    if (takenByAnother())  // taken by another call while hashing
        co_return fail(u"email-already-in-use", u"The email address is already in use by another account."_s);
    // Read only now, so that changes saved during the hashing are kept and not overwritten by an
    // older copy.
    auto existing = userByUid(uid);
    AuthUserRecord record = existing ? *existing : AuthUserRecord{};
    if (!existing) {
        record.uid = uid;
        record.createdAt = nowSeconds();
        record.customClaims = std::move(claimsIfNew);
    }
    record.email = email;
    // Setting an address proves nothing about the mailbox. A sign-in link or a password reset sets
    // the flag again.
    record.emailVerified = false;
    record.passwordHash = hash;
    if (auto saved = records_->putUser(record); !saved) co_return saved.error();
    if (!existing) Q_EMIT userCreated(uid);
    co_return record;
}

// Applies the same length limits and cost settings as createUser but reads no accounts, so it
// works on a store that is not open. The result is meant for setEmailAndPasswordHash, which can
// then save it without waiting.
QCoro::Task<Expected<QString>> AuthStore::hashNewPassword(QString password) const {
    if (password.size() < kMinPasswordLength)
        co_return fail(u"weak-password", u"Password should be at least 6 characters"_s);
    if (password.size() > kMaxPasswordLength) co_return tooLong();
    auto hashing = platform::inBackground(
        [password, ops = options_.opsLimit, mem = options_.memLimit] { return hashPassword(password, ops, mem); });
    const QString hash = co_await std::move(hashing);
    if (hash.isEmpty()) co_return fail(u"unavailable", u"The password could not be hashed"_s);
    co_return hash;
}

// The counterpart of setEmailAndPassword for a hash made earlier. The hash must come from
// hashPassword, because checkPassword reads that format; here it is only tested for being empty.
// Without a wait in between, one check of the address is enough.
Expected<AuthUserRecord> AuthStore::setEmailAndPasswordHash(const QString& uid, QString email,
                                                            const QString& passwordHash, bool emailVerified,
                                                            ValueMap claimsIfNew) {
    if (!open_) return fail(u"unavailable", u"The accounts are not open"_s);
    if (auto named = checkClaimNames(claimsIfNew); !named) return named.error();
    email = normalEmail(email);
    if (!isValidEmail(email)) return fail(u"invalid-email", u"The e-mail address is badly formatted."_s);
    if (passwordHash.isEmpty()) return fail(u"invalid-argument", u"No password hash"_s);
    if (auto holder = userByEmail(email); holder && holder->uid != uid)
        return fail(u"email-already-in-use", u"The email address is already in use by another account."_s);
    auto existing = userByUid(uid);
    AuthUserRecord record = existing ? *existing : AuthUserRecord{};
    if (!existing) {
        record.uid = uid;
        record.createdAt = nowSeconds();
        record.customClaims = std::move(claimsIfNew);
    }
    // Moving from one address to another ends the existing sign-ins. A first address, or a new
    // password under the same one, does not. Both sides are in the normal form, so a difference in
    // case is no move.
    const bool otherLoginEnds = existing && existing->email && *existing->email != email;
    record.email = email;
    record.emailVerified = emailVerified;
    record.passwordHash = passwordHash;
    if (otherLoginEnds) record.tokensValidAfter = nowSeconds() + 1;
    // The new record and the removal of the refresh tokens are saved together or not at all. The
    // signals follow after, so a client that asks about its refresh token then gets the new
    // answer.
    auto saved = records_->transaction([&]() -> Expected<void> {
        if (auto put = records_->putUser(record); !put) return put;
        return otherLoginEnds ? records_->deleteRefreshTokensOf(uid) : Expected<void>();
    });
    if (!saved) return saved.error();
    if (!existing) Q_EMIT userCreated(uid);
    if (otherLoginEnds) {
        Q_EMIT accessChanged(uid);
        Q_EMIT sessionsEnded(uid);
    }
    return record;
}

// Takes away the address and password but keeps the account with its uid and claims. The sign-ins
// that end include those made by custom token, since tokensValidAfter applies to the whole user.
Expected<void> AuthStore::removeEmailSignIn(const QString& uid) {
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    user->email.reset();
    user->emailVerified = false;
    user->passwordHash.clear();
    user->tokensValidAfter = nowSeconds() + 1;
    auto ended = records_->transaction([&]() -> Expected<void> {
        if (auto saved = records_->putUser(*user); !saved) return saved;
        return records_->deleteRefreshTokensOf(uid);
    });
    if (ended) Q_EMIT accessChanged(uid);
    if (ended) Q_EMIT sessionsEnded(uid);
    return ended;
}

// Refresh tokens are neither deleted nor outdated. They are refused while the account is disabled,
// and those still stored work again once it is enabled. Hence accessChanged is emitted but not
// sessionsEnded.
Expected<void> AuthStore::setDisabled(const QString& uid, bool disabled) {
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    user->disabled = disabled;
    auto saved = records_->putUser(*user);
    if (saved) Q_EMIT accessChanged(uid);
    return saved;
}

Expected<void> AuthStore::deleteUser(const QString& uid) {
    if (!userByUid(uid)) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    auto deleted = records_->deleteUser(uid);
    Q_EMIT userDeleted(uid);
    return deleted;
}

// Replaces the whole set of claims; nothing is merged with the earlier ones. Tokens already handed
// out keep the claims they were signed with, and claimsChanged lets AuthClient drop the one it
// holds.
Expected<void> AuthStore::setCustomClaims(const QString& uid, ValueMap claims) {
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    if (auto named = checkClaimNames(claims); !named) return named;
    // The limit is on the bytes of the JSON text, names and punctuation included, not on the
    // number of claims.
    if (toJson(Value(claims)).size() > kMaxClaimsBytes)
        return fail(u"invalid-argument", u"Custom claims are limited to %1 bytes"_s.arg(kMaxClaimsBytes));
    user->customClaims = std::move(claims);
    if (auto saved = records_->putUser(*user); !saved) return saved;
    Q_EMIT claimsChanged(uid);
    return {};
}

Expected<void> AuthStore::revokeTokens(const QString& uid) {
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    // Times are whole seconds and a token is refused when it was issued before this value.
    // Revoking at second 100 stores 101, so a token issued earlier in second 100 is refused as
    // well; with 100 it would have passed.
    user->tokensValidAfter = nowSeconds() + 1;
    auto ended = records_->transaction([&]() -> Expected<void> {
        if (auto saved = records_->putUser(*user); !saved) return saved;
        return records_->deleteRefreshTokensOf(uid);
    });
    if (ended) Q_EMIT accessChanged(uid);
    if (ended) Q_EMIT sessionsEnded(uid);
    return ended;
}

// The library reads a fixed number of bytes from key_ without being told its size, so the key must
// have been loaded and checked by open before this is called.
QString AuthStore::sign(const QByteArray& signingInput) const {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(signingInput.constData()),
                           quint64(signingInput.size()), reinterpret_cast<const unsigned char*>(key_.constData()));
    return base64Url(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac));
}

QString AuthStore::makeJwt(const ValueMap& payload) const {
    const QString input = jwtHeader() + u'.' + base64Url(toJson(Value(payload)));
    // The signature covers the header and the payload with the dot between them. All of it is
    // Base64 text, so turning it into Latin-1 loses nothing.
    return input + u'.' + sign(input.toLatin1());
}

// Checks the signature before the payload is decoded or parsed, so text not signed with this key
// gets no further. It does not look at the expiry, which is left to the callers. invalidCode lets
// each caller report a bad token under its own name.
Expected<ValueMap> AuthStore::readJwt(const QString& token, const QString& audience, const QString& invalidCode) const {
    const Error invalid{invalidCode, u"The token is malformed or its signature does not match"_s};
    if (!open_) return fail(u"unavailable", u"The accounts are not open"_s);
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3 || parts[0] != jwtHeader()) return invalid;
    auto mac = fromBase64Url(parts[2]);
    if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return invalid;
    const QByteArray input = (parts[0] + u'.' + parts[1]).toLatin1();
    // Compares in constant time, so the duration does not tell how much of a guessed signature was
    // right. Zero means a match.
    if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac->constData()),
                                      reinterpret_cast<const unsigned char*>(input.constData()), quint64(input.size()),
                                      reinterpret_cast<const unsigned char*>(key_.constData())) != 0)
        return invalid;
    auto payloadBytes = fromBase64Url(parts[1]);
    if (!payloadBytes) return invalid;
    auto payload = parseJson(QByteArrayView(*payloadBytes));
    // Tokens of the other kind reach this point with a good signature, and the audience turns them
    // away.
    if (!payload || !payload->isMap() || textOf((*payload)[u"aud"]) != audience) return invalid;
    return *payload->asMap();
}

Expected<IdTokenResult> AuthStore::mintIdToken(const QString& uid, const QString& provider,
                                               const ValueMap& sessionClaims, std::optional<qint64> authTime) {
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    if (user->disabled) return fail(u"user-disabled", u"The user account has been disabled."_s);
    if (auto named = checkClaimNames(sessionClaims); !named) return named.error();
    // After a revocation at second 100, tokensValidAfter is 101. A token minted in that same
    // second is therefore dated 101 and accepted, where 100 would be refused at once.
    const qint64 now = std::max(nowSeconds(), user->tokensValidAfter);
    ValueMap payload{{u"iss"_s, kIssuer},
                     {u"aud"_s, kIdTokenAudience},
                     {u"auth_time"_s, authTime.value_or(now)},
                     {u"user_id"_s, uid},
                     {u"sub"_s, uid},
                     {u"iat"_s, now},
                     {u"exp"_s, now + options_.idTokenLifetimeSeconds}};
    // Accounts made by ensureUser have no address, and their tokens carry neither of these two
    // claims.
    if (user->email) {
        payload.insert(u"email"_s, *user->email);
        payload.insert(u"email_verified"_s, user->emailVerified);
    }
    payload.insert(u"firebase"_s, ValueMap{{u"sign_in_provider"_s, provider}});
    // The session claims passed checkClaimNames above, so they cannot take the place of sub, exp
    // or the other reserved names.
    for (const auto& [key, value] : sessionClaims) payload.insert(key, value);
    for (const auto& [key, value] : user->customClaims) payload.insert(key, value);
    // Reading the new token back fills the result in one place, and a token that would not be
    // accepted is never returned as minted.
    return verifyIdToken(makeJwt(payload));
}

// A good signature is not enough: the account is read on each call, so deleting, disabling or
// revoking takes effect on tokens already handed out, before they expire.
Expected<IdTokenResult> AuthStore::verifyIdToken(const QString& token) const {
    auto payload = readJwt(token, kIdTokenAudience, u"invalid-id-token"_s);
    if (!payload) return payload.error();
    const qint64 issuedAt = (*payload)[u"iat"].asInteger().value_or(0);
    const qint64 expiresAt = (*payload)[u"exp"].asInteger().value_or(0);
    // The second of expiry no longer counts: a token with exp 500 is accepted at 499 and refused
    // at 500.
    if (expiresAt <= nowSeconds()) return fail(u"id-token-expired", u"The identity token has expired"_s);
    const QString uid = textOf((*payload)[u"sub"]);
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    if (user->disabled) return fail(u"user-disabled", u"The user account has been disabled."_s);
    if (issuedAt < user->tokensValidAfter) return fail(u"id-token-revoked", u"The identity token has been revoked"_s);
    IdTokenResult result;
    result.token = token;
    result.uid = uid;
    result.claims = *payload;
    result.issuedAt = QDateTime::fromSecsSinceEpoch(issuedAt, Qt::UTC);
    result.expirationTime = QDateTime::fromSecsSinceEpoch(expiresAt, Qt::UTC);
    result.authTime = QDateTime::fromSecsSinceEpoch((*payload)[u"auth_time"].asInteger().value_or(issuedAt), Qt::UTC);
    result.signInProvider = textOf((*payload)[u"firebase"][u"sign_in_provider"]);
    return result;
}

// The account need not exist yet; AuthClient creates it through ensureUser when the token is used.
// The developer claims become the session claims of that sign-in and are not saved with the
// account.
Expected<QString> AuthStore::createCustomToken(const QString& uid, const ValueMap& developerClaims,
                                               std::optional<qint64> lifetimeSeconds) {
    if (!open_) return fail(u"unavailable", u"The accounts are not open"_s);
    if (uid.isEmpty() || uid.size() > 128) return fail(u"invalid-argument", u"A uid has 1 to 128 characters"_s);
    if (auto named = checkClaimNames(developerClaims); !named) return named.error();
    const qint64 now = nowSeconds();
    return makeJwt(ValueMap{{u"iss"_s, kIssuer},
                            {u"aud"_s, kCustomTokenAudience},
                            {u"uid"_s, uid},
                            {u"iat"_s, now},
                            // Each token is used once: without a nonce two made in the same second would be
                            // one token, and the second sign-in would be refused as already used.
                            {u"jti"_s, base64Url(randomBytes(16))},
                            {u"exp"_s, now + std::clamp(lifetimeSeconds.value_or(options_.customTokenLifetimeSeconds),
                                                        qint64(1), options_.customTokenLifetimeSeconds)},
                            {u"claims"_s, Value(developerClaims)}});
}

// Checks the token without spending it, so it can be called repeatedly; useCustomToken is the call
// that allows one use only. Returns the uid and the developer claims, which are empty if the token
// has none.
Expected<std::pair<QString, ValueMap>> AuthStore::verifyCustomToken(const QString& token) const {
    auto payload = readJwt(token, kCustomTokenAudience, u"invalid-custom-token"_s);
    if (!payload) return payload.error();
    if ((*payload)[u"exp"].asInteger().value_or(0) <= nowSeconds())
        return fail(u"invalid-custom-token", u"The custom token has expired"_s);
    const QString uid = textOf((*payload)[u"uid"]);
    if (uid.isEmpty()) return fail(u"invalid-custom-token", u"The custom token names no user"_s);
    const ValueMap* claims = (*payload)[u"claims"].asMap();
    return std::pair{uid, claims ? *claims : ValueMap{}};
}

Expected<std::pair<QString, ValueMap>> AuthStore::useCustomToken(const QString& token) {
    auto verified = verifyCustomToken(token);
    if (!verified) return verified.error();
    // Remembered (as a digest) until the token would have expired anyway.
    const qint64 expiresAt = readJwt(token, kCustomTokenAudience, u"invalid-custom-token"_s)->value(u"exp").asInteger().value_or(0);
    // The window is what remains of the lifetime: a token expiring at 1000 and used at 940 is
    // remembered for 60 seconds, after which its expiry refuses it. At least 1 second is kept in
    // case the clock moves on between the two checks.
    auto counted = countAttempt(u"custom-token-use"_s, digest(token), 1, std::max<qint64>(expiresAt - nowSeconds(), 1));
    if (!counted) {
        if (counted.error().code != u"too-many-requests") return counted.error();
        return fail(u"invalid-custom-token", u"The custom token has already been used"_s);
    }
    return verified;
}

Expected<QString> AuthStore::issueRefreshToken(const QString& uid, const ValueMap& sessionClaims) {
    auto user = userByUid(uid);
    if (!user) return fail(u"user-not-found", u"No user %1"_s.arg(uid));
    if (auto named = checkClaimNames(sessionClaims); !named) return named.error();
    const QString token = base64Url(randomBytes(32));
    // As identity tokens do: a sign-in in the second of a revocation counts as after it.
    const qint64 issuedAt = std::max(nowSeconds(), user->tokensValidAfter);
    // The token itself is not stored, so it can be given out only now and never looked up later.
    // The claims are kept beside the digest, from where restore fetches them.
    if (auto saved = records_->putRefreshToken(digest(token), StoredRefreshToken{uid, issuedAt, sessionClaims}); !saved)
        return saved.error();
    return token;
}

// The one test of whether a sign-in still stands. A refresh token has no expiry of its own: it
// lasts until it is deleted, the user is revoked or disabled, or the account is gone. An unknown
// token and a closed store give the same error as an expired sign-in.
Expected<QString> AuthStore::uidOfRefreshToken(const QString& token) const {
    auto stored = open_ ? records_->refreshToken(digest(token)) : std::nullopt;
    if (!stored) return fail(u"user-token-expired", u"The sign-in has expired"_s);
    auto user = userByUid(stored->uid);
    if (!user) return fail(u"user-not-found", u"The user no longer exists"_s);
    if (user->disabled) return fail(u"user-disabled", u"The user account has been disabled."_s);
    if (stored->issuedAt < user->tokensValidAfter) return fail(u"user-token-expired", u"The sign-in has expired"_s);
    return user->uid;
}

// Goes through uidOfRefreshToken first, so claims are given only for a sign-in that still stands.
Expected<ValueMap> AuthStore::sessionClaimsOfRefreshToken(const QString& token) const {
    auto uid = uidOfRefreshToken(token);
    if (!uid) return uid.error();
    auto stored = records_->refreshToken(digest(token));
    if (!stored) return fail(u"user-token-expired", u"The sign-in has expired"_s);
    return stored->sessionClaims;
}

// Ends this one sign-in; others of the same user have their own tokens and go on.
Expected<void> AuthStore::dropRefreshToken(const QString& token) {
    if (!open_) return {};
    return records_->deleteRefreshToken(digest(token));
}

// The address must already be in the normal form, because useSignInCode compares it as plain text.
// Only the digest is stored; the code itself exists in the link alone. 24 bytes give 32
// characters.
Expected<QString> AuthStore::newActionCode(const QString& operation, const QString& email, qint64 lifetime) {
    if (!open_) return fail(u"unavailable", u"The accounts are not open"_s);
    const QString code = base64Url(randomBytes(24));
    const qint64 now = nowSeconds();
    if (auto saved = records_->putActionCode(StoredActionCode{digest(code), operation, email, now + lifetime}, now); !saved)
        return saved.error();
    return code;
}

Expected<QString> AuthStore::generatePasswordResetLink(const QString& email, const QString& continueUrl) {
    if (!isValidEmail(email)) return fail(u"invalid-email", u"The e-mail address is badly formatted."_s);
    auto user = userByEmail(email);
    if (!user) return fail(u"user-not-found", u"There is no user record corresponding to this identifier."_s);
    // Takes the address from the account and not from the argument, so it has the stored form by
    // which confirmPasswordReset finds the user again.
    auto code = newActionCode(u"PASSWORD_RESET"_s, *user->email, options_.passwordResetCodeLifetimeSeconds);
    if (!code) return code.error();
    QList<std::pair<QString, QString>> query{{u"mode"_s, u"resetPassword"_s}, {u"oobCode"_s, *code}};
    if (!continueUrl.isEmpty()) query.append({u"continueUrl"_s, continueUrl});
    return withQuery(options_.actionUrl, query);
}

// Needs no account for the address: useSignInCode creates one when the link is opened. An empty or
// invalid continueUrl is refused before a code is made.
Expected<QString> AuthStore::generateSignInWithEmailLink(const QString& email, const QString& continueUrl) {
    if (!isValidEmail(email)) return fail(u"invalid-email", u"The e-mail address is badly formatted."_s);
    if (!QUrl(continueUrl).isValid() || continueUrl.isEmpty())
        return fail(u"invalid-argument", u"A sign-in link needs the address it opens"_s);
    auto code = newActionCode(u"EMAIL_SIGNIN"_s, normalEmail(email), options_.signInLinkLifetimeSeconds);
    if (!code) return code.error();
    // The link opens the given address itself, with the code added.
    return withQuery(continueUrl, {{u"mode"_s, u"signIn"_s}, {u"oobCode"_s, *code}});
}

// Finding a code does not spend it; the methods that act on one delete it in the transaction that
// saves their change. A code expiring at this very second counts as expired.
Expected<StoredActionCode> AuthStore::findActionCode(const QString& code) const {
    auto found = open_ && !code.isEmpty() ? records_->actionCode(digest(code)) : std::nullopt;
    if (!found) return fail(u"invalid-action-code", u"The action code is invalid. It may have been used already."_s);
    if (found->expiresAt <= nowSeconds()) return fail(u"expired-action-code", u"The action code has expired."_s);
    return *found;
}

Expected<ActionCodeInfo> AuthStore::checkActionCode(const QString& code) const {
    auto found = findActionCode(code);
    if (!found) return found.error();
    return ActionCodeInfo{found->operation, found->email};
}

// The code and the password length are checked before the slow hashing, and a refusal leaves the
// code usable for another try.
QCoro::Task<Expected<void>> AuthStore::confirmPasswordReset(QString code, QString newPassword) {
    auto found = findActionCode(code);
    if (!found) co_return found.error();
    if (found->operation != u"PASSWORD_RESET")
        co_return fail(u"invalid-action-code", u"The action code is not a password reset code."_s);
    if (newPassword.size() < kMinPasswordLength)
        co_return fail(u"weak-password", u"Password should be at least 6 characters"_s);
    if (newPassword.size() > kMaxPasswordLength) co_return tooLong();
    auto hashing = platform::inBackground([newPassword, ops = options_.opsLimit, mem = options_.memLimit] {
        return hashPassword(newPassword, ops, mem);
    });
    const QString hash = co_await std::move(hashing);
    if (hash.isEmpty()) co_return fail(u"unavailable", u"The password could not be hashed"_s);
    auto used = findActionCode(code);  // once only, even when two confirmations overlap
    if (!used) co_return used.error();
    // The account is the one of the address kept with the code, so the caller cannot choose whose
    // password changes.
    auto user = userByEmail(used->email);
    if (!user) co_return fail(u"user-not-found", u"There is no user record corresponding to this identifier."_s);
    user->passwordHash = hash;
    user->emailVerified = true;  // the code reached that mailbox
    // Whoever knew the old password is out: every session and token issued before now
    // ends, and so does every other reset code of the address.
    user->tokensValidAfter = nowSeconds() + 1;
    // All four steps hold together or not at all: a failure leaves the old password, the sessions
    // and the code in place. Deleting the reset codes of the address is also what spends this one.
    // Clearing the count lets a user locked out by failed attempts sign in with the new password.
    auto reset = records_->transaction([&]() -> Expected<void> {
        if (auto saved = records_->putUser(*user); !saved) return saved;
        if (auto ended = records_->deleteRefreshTokensOf(user->uid); !ended) return ended;
        if (auto codes = records_->deleteActionCodes(used->email, u"PASSWORD_RESET"_s); !codes) return codes;
        return records_->clearAttempts(kSignInBucket, used->email);
    });
    if (reset) Q_EMIT accessChanged(user->uid);
    if (reset) Q_EMIT sessionsEnded(user->uid);
    co_return reset;
}

Expected<AuthUserRecord> AuthStore::useSignInCode(const QString& email, const QString& code) {
    auto found = findActionCode(code);
    if (!found) return found.error();
    if (found->operation != u"EMAIL_SIGNIN")
        return fail(u"invalid-action-code", u"The action code is not an e-mail sign-in code."_s);
    // A wrong address does not spend the code, so the user can try again with the right one.
    if (normalEmail(email) != found->email)
        return fail(u"invalid-email", u"The e-mail address does not match the sign-in link."_s);
    auto user = userByEmail(email);
    const bool created = !user;
    if (created) {
        user = AuthUserRecord{};
        user->uid = newUid();
        user->email = normalEmail(email);
        user->createdAt = nowSeconds();
    }
    // Opening the link shows that the user reads that mailbox, so an existing account becomes
    // verified as well. Its password and claims stay as they are.
    user->emailVerified = true;
    // The code is spent only if the user is saved too, so after a failure the link still works.
    if (auto saved = records_->transaction([&]() -> Expected<void> {
            if (auto used = records_->deleteActionCode(found->digest); !used) return used;
            return records_->putUser(*user);
        });
        !saved)
        return saved.error();
    if (created) Q_EMIT userCreated(user->uid);
    return *user;
}

// The mailer's own result is returned. If it fails, the link and its code have already been made,
// and another request makes a new code.
Expected<void> AuthStore::sendMail(const MailMessage& message) const {
    if (!mailer_) return fail(u"unavailable", u"No mail transport is set up"_s);
    return mailer_(message);
}

// The result is one text with the algorithm, cost settings, salt and hash, so checkPassword needs
// nothing else. New cost settings therefore apply to new hashes, and older ones still verify. An
// empty string means failure, for instance when the memory asked for cannot be had.
QString AuthStore::hashPassword(const QString& password, unsigned long long opsLimit, size_t memLimit) {
    // Being static, this can run without an open store, so it starts the library itself; repeating
    // that is allowed.
    if (sodium_init() < 0) return {};
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), quint64(bytes.size()), opsLimit, memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool AuthStore::checkPassword(const QString& hash, const QString& password) {
    if (sodium_init() < 0) return false;
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    // The library reads the cost settings from the stored text, which must end in a zero byte, as
    // QByteArray data does. Text that is no valid hash gives false, like a wrong password.
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

// Undoes the encoding done in withQuery. An invalid link and a link without a code both give an
// empty string, which signInWithEmailLink reports as an invalid code.
QString AuthStore::actionCodeOfLink(const QString& link) {
    const QUrl url(link);
    if (!url.isValid()) return {};
    return QUrlQuery(url).queryItemValue(u"oobCode"_s, QUrl::FullyDecoded);
}

}  // namespace platform
