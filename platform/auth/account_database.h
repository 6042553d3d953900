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

// The accounts of the sign-in, in one SQLite file (WAL): users, action codes, refresh
// tokens and counted attempts, each change written as its own small transaction, so
// no change costs more as the accounts grow. Used on one thread.
class AccountDatabase {
public:
    AccountDatabase() = default;
    ~AccountDatabase();
    AccountDatabase(const AccountDatabase&) = delete;
    AccountDatabase& operator=(const AccountDatabase&) = delete;

    // Opens (creating when new) the file, readable by its owner only.
    Expected<void> open(const QString& path);

    // Runs `work` in one transaction: committed when it succeeds, rolled back when not.
    Expected<void> transaction(const std::function<Expected<void>()>& work);

    std::optional<AuthUserRecord> userByUid(const QString& uid) const;
    std::optional<AuthUserRecord> userByEmail(const QString& email) const;  // lower case
    Expected<void> putUser(const AuthUserRecord& user);
    // Removes the user and their refresh tokens.
    Expected<void> deleteUser(const QString& uid);

    std::optional<StoredActionCode> actionCode(const QString& digest) const;
    // Adds the code; expired codes go on the way.
    Expected<void> putActionCode(const StoredActionCode& code, qint64 now);
    Expected<void> deleteActionCode(const QString& digest);
    Expected<void> deleteActionCodes(const QString& email, const QString& operation);

    std::optional<StoredRefreshToken> refreshToken(const QString& digest) const;
    Expected<void> putRefreshToken(const QString& digest, const StoredRefreshToken& token);
    Expected<void> deleteRefreshToken(const QString& digest);
    Expected<void> deleteRefreshTokensOf(const QString& uid);

    // Counts one attempt under (bucket, key), kept until `expiresAt`, unless `limit`
    // attempts are kept already: then counts nothing and answers false. Check and count
    // are one step, so overlapping attempts cannot pass the limit together.
    Expected<bool> countAttempt(const QString& bucket, const QString& key, int limit, qint64 now, qint64 expiresAt);
    Expected<void> clearAttempts(const QString& bucket, const QString& key);

    std::optional<QString> meta(const QString& key) const;
    Expected<void> setMeta(const QString& key, const QString& value);

private:
    Expected<void> exec(const char* sql);

    sqlite3* db_ = nullptr;
};

}  // namespace platform
