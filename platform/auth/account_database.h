#pragma once

#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

namespace platform {

// A one-time action code as stored: by the digest of the code, never the code.
struct StoredActionCode {
    QString digest;
    QString operation;
    QString email;
    qint64 expiresAt = 0;
};

// A refresh token as stored: by its digest.
struct StoredRefreshToken {
    QString uid;
    qint64 issuedAt = 0;
    ValueMap sessionClaims;
};

// Where the accounts of the sign-in are kept: users, action codes, refresh tokens,
// counted attempts and a few settings of the accounts. The embedded file below, or the
// shared database of a server that runs as several processes. Used on one thread.
class AccountRecords {
public:
    virtual ~AccountRecords() = default;

    // Runs `work` in one transaction: committed when it succeeds, rolled back when not.
    virtual Expected<void> transaction(const std::function<Expected<void>()>& work) = 0;

    virtual std::optional<AuthUserRecord> userByUid(const QString& uid) const = 0;
    virtual std::optional<AuthUserRecord> userByEmail(const QString& email) const = 0;  // lower case
    virtual Expected<void> putUser(const AuthUserRecord& user) = 0;
    // Removes the user and their refresh tokens.
    virtual Expected<void> deleteUser(const QString& uid) = 0;

    virtual std::optional<StoredActionCode> actionCode(const QString& digest) const = 0;
    // Adds the code; expired codes go on the way.
    virtual Expected<void> putActionCode(const StoredActionCode& code, qint64 now) = 0;
    virtual Expected<void> deleteActionCode(const QString& digest) = 0;
    virtual Expected<void> deleteActionCodes(const QString& email, const QString& operation) = 0;

    virtual std::optional<StoredRefreshToken> refreshToken(const QString& digest) const = 0;
    virtual Expected<void> putRefreshToken(const QString& digest, const StoredRefreshToken& token) = 0;
    virtual Expected<void> deleteRefreshToken(const QString& digest) = 0;
    virtual Expected<void> deleteRefreshTokensOf(const QString& uid) = 0;

    // Counts one attempt under (bucket, key), kept until `expiresAt`, unless `limit`
    // attempts are kept already: then counts nothing and answers false. Check and count
    // are one step, so overlapping attempts cannot pass the limit together.
    virtual Expected<bool> countAttempt(const QString& bucket, const QString& key, int limit, qint64 now,
                                        qint64 expiresAt) = 0;
    virtual Expected<void> clearAttempts(const QString& bucket, const QString& key) = 0;
    // How many attempts under (bucket, key) are kept past `now`.
    virtual Expected<qint64> attemptsKept(const QString& bucket, const QString& key, qint64 now) const = 0;

    virtual std::optional<QString> meta(const QString& key) const = 0;
    virtual Expected<void> setMeta(const QString& key, const QString& value) = 0;
    // The value kept under `key`, which is `value` when none was kept before: processes
    // that start together agree on one.
    virtual Expected<QString> metaOrInsert(const QString& key, const QString& value) = 0;

    // Every user, for copying the accounts elsewhere; `visit` may stop early by failing.
    virtual Expected<void> forEachUser(const std::function<Expected<void>(const AuthUserRecord&)>& visit) const = 0;
    virtual Expected<qint64> userCount() const = 0;
};

// The accounts in one SQLite file (WAL), each change written as its own small
// transaction, so no change costs more as the accounts grow.
class AccountDatabase final : public AccountRecords {
public:
    AccountDatabase() = default;
    ~AccountDatabase() override;
    AccountDatabase(const AccountDatabase&) = delete;
    AccountDatabase& operator=(const AccountDatabase&) = delete;

    // Opens (creating when new) the file, readable by its owner only.
    Expected<void> open(const QString& path);

    Expected<void> transaction(const std::function<Expected<void>()>& work) override;

    std::optional<AuthUserRecord> userByUid(const QString& uid) const override;
    std::optional<AuthUserRecord> userByEmail(const QString& email) const override;
    Expected<void> putUser(const AuthUserRecord& user) override;
    Expected<void> deleteUser(const QString& uid) override;

    std::optional<StoredActionCode> actionCode(const QString& digest) const override;
    Expected<void> putActionCode(const StoredActionCode& code, qint64 now) override;
    Expected<void> deleteActionCode(const QString& digest) override;
    Expected<void> deleteActionCodes(const QString& email, const QString& operation) override;

    std::optional<StoredRefreshToken> refreshToken(const QString& digest) const override;
    Expected<void> putRefreshToken(const QString& digest, const StoredRefreshToken& token) override;
    Expected<void> deleteRefreshToken(const QString& digest) override;
    Expected<void> deleteRefreshTokensOf(const QString& uid) override;

    Expected<bool> countAttempt(const QString& bucket, const QString& key, int limit, qint64 now,
                                qint64 expiresAt) override;
    Expected<void> clearAttempts(const QString& bucket, const QString& key) override;
    Expected<qint64> attemptsKept(const QString& bucket, const QString& key, qint64 now) const override;

    std::optional<QString> meta(const QString& key) const override;
    Expected<void> setMeta(const QString& key, const QString& value) override;
    Expected<QString> metaOrInsert(const QString& key, const QString& value) override;

    Expected<void> forEachUser(const std::function<Expected<void>(const AuthUserRecord&)>& visit) const override;
    Expected<qint64> userCount() const override;
    // Every refresh token (by digest), for copying the accounts elsewhere.
    Expected<void> forEachRefreshToken(
        const std::function<Expected<void>(const QString& digest, const StoredRefreshToken&)>& visit) const;

    // Every action code still valid at `now`, and every attempt kept past it (one call
    // per attempt, ordered by bucket and key), for copying the accounts elsewhere.
    Expected<void> forEachActionCode(qint64 now, const std::function<Expected<void>(const StoredActionCode&)>& visit) const;
    Expected<void> forEachAttempt(
        qint64 now,
        const std::function<Expected<void>(const QString& bucket, const QString& key, qint64 expiresAt)>& visit) const;

private:
    Expected<void> exec(const char* sql);

    sqlite3* db_ = nullptr;
};

}  // namespace platform
