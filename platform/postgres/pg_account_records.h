#pragma once

#include "platform/auth/account_database.h"
#include "platform/postgres/schema_migrations.h"

#include <memory>
#include <mutex>

namespace platform::postgres {

class PgConnection;

// The accounts of the sign-in in the shared PostgreSQL database, for a server that runs
// as several processes: the same tables as the embedded file, prefixed "auth_". Each
// change is one statement or one transaction; counted attempts take a lock per
// (bucket, key), so processes counting together cannot pass the limit. Safe to call
// from any thread (one connection, taken in turns).
class PgAccountRecords final : public AccountRecords {
public:
    // The schema steps of the accounts (area "accounts").
    static std::vector<MigrationStep> migrationSteps();
    static constexpr char16_t kArea[] = u"accounts";

    explicit PgAccountRecords(std::unique_ptr<PgConnection> connection);
    ~PgAccountRecords() override;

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

    std::optional<QString> meta(const QString& key) const override;
    Expected<void> setMeta(const QString& key, const QString& value) override;
    Expected<QString> metaOrInsert(const QString& key, const QString& value) override;

    Expected<void> forEachUser(const std::function<Expected<void>(const AuthUserRecord&)>& visit) const override;
    Expected<qint64> userCount() const override;
    Expected<qint64> attemptsKept(const QString& bucket, const QString& key, qint64 now) const override;

private:
    // A connection the server dropped (a restart, a fail-over) is opened again before
    // the next statement; the statement that found it broken failed with "unavailable".
    void reconnectIfLost() const;

    std::unique_ptr<PgConnection> connection_;
    mutable std::recursive_mutex mutex_;
    bool inTransaction_ =
        false;  // while transaction() runs its work  // a transaction's work calls back in on the same thread
};

}  // namespace platform::postgres
