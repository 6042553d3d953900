#pragma once

#include "platform/auth/account_database.h"
#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {

struct AuthOptions {
    // Argon2id cost of a password hash; the defaults make one verification take
    // about a tenth of a second here (bench/auth_bench.cpp): Argon2id, 2 passes, 32 MiB.
    unsigned long long opsLimit = 2;
    size_t memLimit = 32u * 1024 * 1024;
    // Sign-in throttling: this many failures for one address within the window
    // refuse further attempts with "too-many-requests" until the window has passed.
    int maxFailedSignIns = 5;
    qint64 throttleWindowSeconds = 15 * 60;
    qint64 idTokenLifetimeSeconds = 60 * 60;
    qint64 customTokenLifetimeSeconds = 60 * 60;
    qint64 passwordResetCodeLifetimeSeconds = 60 * 60;
    qint64 signInLinkLifetimeSeconds = 6 * 60 * 60;
    // Where password-reset links lead when the caller gives no address of its own.
    QString actionUrl = QStringLiteral("http://127.0.0.1/__/auth/action");
    // Every "now" of the accounts; tests give a fake one.
    std::function<QDateTime()> clock;
};

// The server side of sign-in: the accounts with their password hashes and custom
// claims, identity and custom tokens signed with HMAC-SHA256 under a per-installation
// key, refresh tokens and one-time action codes. Kept in a folder of its own: the key
// ("signing.key") and the accounts ("accounts.sqlite"; an "accounts.json" of earlier
// versions is moved in on open), both readable by their owner only. Codes and refresh
// tokens are stored as digests, never in the clear.
//
// Error codes: "invalid-email", "email-already-in-use", "weak-password",
// "wrong-password", "user-not-found", "user-disabled", "too-many-requests",
// "invalid-password" (longer than any passphrase), "invalid-custom-token",
// "invalid-id-token", "id-token-expired",
// "invalid-action-code", "expired-action-code", "invalid-argument", "unavailable".
class AuthStore : public QObject {
    Q_OBJECT
public:
    // What a password must be, in UTF-16 code units: checked here and by the pages that
    // ask for one before they send it.
    static constexpr int kMinPasswordChars = 6;
    static constexpr int kMaxPasswordChars = 4096;

    explicit AuthStore(QString directory, AuthOptions options = {}, QObject* parent = nullptr);
    ~AuthStore() override;

    // Creates the key on first use. A damaged accounts file fails with
    // "FormatException" and is left as it is.
    Expected<void> open();
    // Before open(): keeps the accounts in `records` (a database the server's processes
    // share) instead of the folder's file. The signing key is then kept with them, so a
    // token one process signed is good at every other.
    void useSharedRecords(std::unique_ptr<AccountRecords> records);
    // The accounts, for copying them elsewhere; valid after open().
    AccountRecords& records() { return *records_; }
    bool usesSharedRecords() const { return sharedRecords_; }
    // With shared records: the server's key called `name` (random, `bytes` long, made
    // by the first process that asks), kept with the accounts so that every process
    // signs and checks with the same one. "FormatException" when the kept one is damaged.
    Expected<QByteArray> sharedKey(const QString& name, int bytes);

    const AuthOptions& options() const { return options_; }
    // Where password-reset links lead: known once the HTTP host listens, so a mailed link
    // names its port.
    void setActionUrl(const QString& url) { options_.actionUrl = url; }
    QDateTime now() const;

    // Accounts.
    QCoro::Task<Expected<AuthUserRecord>> createUser(QString email, QString password);
    // Checks a password, with throttling of failures per address that lasts across
    // restarts. An unknown address answers "wrong-password" after the same work.
    QCoro::Task<Expected<AuthUserRecord>> verifyPassword(QString email, QString password);
    // Counts one attempt of a kind (`bucket`) by one party (`key`): "too-many-requests"
    // once `limit` attempts were counted within the window. Kept across restarts.
    Expected<void> countAttempt(const QString& bucket, const QString& key, int limit, qint64 windowSeconds);

    std::optional<AuthUserRecord> userByUid(const QString& uid) const;
    std::optional<AuthUserRecord> userByEmail(const QString& email) const;
    // The account of a uid, created without e-mail or password when new (custom tokens).
    Expected<AuthUserRecord> ensureUser(const QString& uid);
    // Gives the account of `uid` the e-mail and password sign-in, replacing the one it
    // had; "email-already-in-use" when another account has the address. A new account
    // is created with `claimsIfNew` as its custom claims, before userCreated is told.
    QCoro::Task<Expected<AuthUserRecord>> setEmailAndPassword(QString uid, QString email, QString password,
                                                              ValueMap claimsIfNew = {});
    // A new password's hash (hashPassword at this store's cost), made off the UI thread:
    // "weak-password" or "invalid-password" when its length is refused. For a login whose
    // password is chosen before the login is made.
    QCoro::Task<Expected<QString>> hashNewPassword(QString password) const;
    // Gives the account of `uid` the e-mail sign-in with a password hashed by
    // hashNewPassword, the address confirmed or not as `emailVerified` says; otherwise as
    // setEmailAndPassword. When the account signed in with another address until now, its
    // sessions and tokens end: they were opened with the login that is gone.
    Expected<AuthUserRecord> setEmailAndPasswordHash(const QString& uid, QString email, const QString& passwordHash,
                                                     bool emailVerified, ValueMap claimsIfNew = {});
    // Takes the e-mail and password sign-in from the account and ends its sessions.
    Expected<void> removeEmailSignIn(const QString& uid);
    Expected<void> setDisabled(const QString& uid, bool disabled);
    Expected<void> deleteUser(const QString& uid);
    // Replaces the user's custom claims. Names that tokens use themselves are refused.
    Expected<void> setCustomClaims(const QString& uid, ValueMap claims);
    // Refuses every token and refresh token issued so far.
    Expected<void> revokeTokens(const QString& uid);

    // Tokens.
    // Session and developer claims may not use the names tokens use themselves
    // ("invalid-argument").
    Expected<IdTokenResult> mintIdToken(const QString& uid, const QString& provider, const ValueMap& sessionClaims = {},
                                        std::optional<qint64> authTime = std::nullopt);
    Expected<IdTokenResult> verifyIdToken(const QString& token) const;
    // `lifetimeSeconds` shortens the token's life below the default (never lengthens it).
    Expected<QString> createCustomToken(const QString& uid, const ValueMap& developerClaims = {},
                                        std::optional<qint64> lifetimeSeconds = std::nullopt);
    // The uid and developer claims of a custom token, or "invalid-custom-token".
    Expected<std::pair<QString, ValueMap>> verifyCustomToken(const QString& token) const;
    // The same, and the token is used up: a custom token signs in once, so one that was
    // read where it was handed over cannot sign anyone in a second time.
    Expected<std::pair<QString, ValueMap>> useCustomToken(const QString& token);
    // A refresh token keeps the developer claims of the custom token that began the
    // sign-in, so identity tokens minted from it later carry them: they come from here,
    // never from what the client kept.
    Expected<QString> issueRefreshToken(const QString& uid, const ValueMap& sessionClaims = {});
    Expected<QString> uidOfRefreshToken(const QString& token) const;
    Expected<ValueMap> sessionClaimsOfRefreshToken(const QString& token) const;
    Expected<void> dropRefreshToken(const QString& token);

    // One-time action codes. Confirming a password reset ends every session and token
    // of the account issued before it, and every other reset code of the address.
    Expected<QString> generatePasswordResetLink(const QString& email, const QString& continueUrl = {});
    Expected<QString> generateSignInWithEmailLink(const QString& email, const QString& continueUrl);
    Expected<ActionCodeInfo> checkActionCode(const QString& code) const;
    QCoro::Task<Expected<void>> confirmPasswordReset(QString code, QString newPassword);
    // Uses an e-mail sign-in code for that address; creates the account when new.
    Expected<AuthUserRecord> useSignInCode(const QString& email, const QString& code);

    // Mail. Without a mailer, sending fails with "unavailable".
    void setMailer(Mailer mailer) { mailer_ = std::move(mailer); }
    Expected<void> sendMail(const MailMessage& message) const;

    // The code inside an action link ("…?mode=…&oobCode=…"), or empty.
    static QString actionCodeOfLink(const QString& link);
    static bool isValidEmail(const QString& email);

    // Argon2id in libsodium's self-describing string form (empty when hashing failed),
    // and its check. Both take their time; callers off the UI thread.
    static QString hashPassword(const QString& password, unsigned long long opsLimit, size_t memLimit);
    static bool checkPassword(const QString& hash, const QString& password);

Q_SIGNALS:
    void userCreated(const QString& uid);
    void userDeleted(const QString& uid);
    void claimsChanged(const QString& uid);
    // The account was disabled or enabled, or the sign-ins and tokens issued so far
    // ended (a revocation, a password reset, the e-mail sign-in removed).
    void accessChanged(const QString& uid);
    // Every sign-in of the user issued so far has ended (a password reset, a revocation,
    // a removed login).
    void sessionsEnded(const QString& uid);

private:
    qint64 nowSeconds() const;
    Expected<void> migrateAccountsFile();
    Expected<void> openFolderKey();
    Expected<void> openSharedKey();
    QString sign(const QByteArray& signingInput) const;
    QString makeJwt(const ValueMap& payload) const;
    Expected<ValueMap> readJwt(const QString& token, const QString& audience, const QString& invalidCode) const;
    Expected<QString> newActionCode(const QString& operation, const QString& email, qint64 lifetime);
    Expected<StoredActionCode> findActionCode(const QString& code) const;
    QString newUid() const;

    QString directory_;
    AuthOptions options_;
    QByteArray key_;
    std::unique_ptr<AccountRecords> records_;
    bool sharedRecords_ = false;
    Mailer mailer_;
    bool open_ = false;
    // A hash of no one's password, checked for an address without one so that the
    // answer takes as long as for a wrong password.
    QString dummyHash_;
};

}  // namespace platform
