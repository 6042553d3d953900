#include "platform/auth/account_database.h"

#include "platform/value/value_json.h"

#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// One prepared statement with its parameters bound, finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, const std::optional<QString>& text) {
        if (text) return bind(index, *text);
        sqlite3_bind_null(stmt_, index);
        return *this;
    }
    Statement& bind(int index, qint64 number) {
        sqlite3_bind_int64(stmt_, index, number);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error; a statement that did not prepare is an error.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool done() { return step() == SQLITE_DONE; }
    QString text(int column) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
    }
    std::optional<QString> optionalText(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return text(column);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

QString mapText(const ValueMap& map) { return QString::fromUtf8(toJson(Value(map))); }

ValueMap textMap(const QString& text) {
    auto parsed = parseJson(QByteArrayView(text.toUtf8()));
    if (!parsed || !parsed->isMap()) return {};
    return *parsed->asMap();
}

#define USER_COLUMNS "uid, email, password_hash, email_verified, disabled, custom_claims, created_at, tokens_valid_after"

AuthUserRecord userOf(const Statement& row) {
    AuthUserRecord user;
    user.uid = row.text(0);
    user.email = row.optionalText(1);
    user.passwordHash = row.text(2);
    user.emailVerified = row.integer(3) != 0;
    user.disabled = row.integer(4) != 0;
    user.customClaims = textMap(row.text(5));
    user.createdAt = row.integer(6);
    user.tokensValidAfter = row.integer(7);
    return user;
}

}  // namespace

AccountDatabase::~AccountDatabase() {
    if (db_) sqlite3_close(db_);
}

Error AccountDatabase::failure() const {
    return Error{u"unavailable"_s, u"The accounts cannot be written: %1"_s.arg(QString::fromUtf8(sqlite3_errmsg(db_)))};
}

Expected<void> AccountDatabase::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return failure();
    return {};
}

Expected<void> AccountDatabase::open(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        db_ = nullptr;
        return Error{u"unavailable"_s, u"Cannot open the accounts %1: %2"_s.arg(path, message)};
    }
    sqlite3_busy_timeout(db_, 5000);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (auto wal = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !wal)
        return Error{u"FormatException"_s, u"The accounts %1 are damaged: %2"_s.arg(path, wal.error().message)};
    auto schema = exec(R"(
        CREATE TABLE IF NOT EXISTS users(
            uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL,
            email_verified INTEGER NOT NULL, disabled INTEGER NOT NULL, custom_claims TEXT NOT NULL,
            created_at INTEGER NOT NULL, tokens_valid_after INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS action_codes(
            digest TEXT PRIMARY KEY, operation TEXT NOT NULL, email TEXT NOT NULL, expires_at INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS action_codes_by_email ON action_codes(email, operation);
        CREATE INDEX IF NOT EXISTS action_codes_by_expiry ON action_codes(expires_at);
        CREATE TABLE IF NOT EXISTS refresh_tokens(
            digest TEXT PRIMARY KEY, uid TEXT NOT NULL, issued_at INTEGER NOT NULL, claims TEXT NOT NULL);
        CREATE INDEX IF NOT EXISTS refresh_tokens_by_uid ON refresh_tokens(uid);
        CREATE TABLE IF NOT EXISTS attempts(bucket TEXT NOT NULL, key TEXT NOT NULL, expires_at INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS attempts_by_key ON attempts(bucket, key, expires_at);
        CREATE INDEX IF NOT EXISTS attempts_by_expiry ON attempts(expires_at);
        CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
    )");
    if (!schema) return Error{u"FormatException"_s, u"The accounts %1 are damaged: %2"_s.arg(path, schema.error().message)};
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1StringView(suffix)))
            QFile::setPermissions(path + QLatin1StringView(suffix), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {};
}

Expected<void> AccountDatabase::transaction(const std::function<Expected<void>()>& work) {
    if (auto begun = exec("BEGIN IMMEDIATE"); !begun) return begun;
    auto done = work();
    if (!done) {
        exec("ROLLBACK");
        return done;
    }
    if (auto committed = exec("COMMIT"); !committed) {
        exec("ROLLBACK");
        return committed;
    }
    return {};
}

std::optional<AuthUserRecord> AccountDatabase::userByUid(const QString& uid) const {
    Statement select(db_, "SELECT " USER_COLUMNS " FROM users WHERE uid = ?");
    select.bind(1, uid);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return userOf(select);
}

std::optional<AuthUserRecord> AccountDatabase::userByEmail(const QString& email) const {
    Statement select(db_, "SELECT " USER_COLUMNS " FROM users WHERE email = ?");
    select.bind(1, email);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return userOf(select);
}

Expected<void> AccountDatabase::putUser(const AuthUserRecord& user) {
    Statement upsert(db_, R"(INSERT INTO users(uid, email, password_hash, email_verified, disabled, custom_claims,
                                               created_at, tokens_valid_after) VALUES(?, ?, ?, ?, ?, ?, ?, ?)
                             ON CONFLICT(uid) DO UPDATE SET email = excluded.email,
                               password_hash = excluded.password_hash, email_verified = excluded.email_verified,
                               disabled = excluded.disabled, custom_claims = excluded.custom_claims,
                               created_at = excluded.created_at, tokens_valid_after = excluded.tokens_valid_after)");
    upsert.bind(1, user.uid)
        .bind(2, user.email)
        .bind(3, user.passwordHash)
        .bind(4, qint64(user.emailVerified))
        .bind(5, qint64(user.disabled))
        .bind(6, mapText(user.customClaims))
        .bind(7, user.createdAt)
        .bind(8, user.tokensValidAfter);
    if (!upsert.done()) return failure();
    return {};
}

Expected<void> AccountDatabase::deleteUser(const QString& uid) {
    return transaction([&]() -> Expected<void> {
        Statement remove(db_, "DELETE FROM users WHERE uid = ?");
        if (!remove.bind(1, uid).done()) return failure();
        return deleteRefreshTokensOf(uid);
    });
}

std::optional<StoredActionCode> AccountDatabase::actionCode(const QString& digest) const {
    Statement select(db_, "SELECT operation, email, expires_at FROM action_codes WHERE digest = ?");
    select.bind(1, digest);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return StoredActionCode{digest, select.text(0), select.text(1), select.integer(2)};
}

Expected<void> AccountDatabase::putActionCode(const StoredActionCode& code, qint64 now) {
    Statement prune(db_, "DELETE FROM action_codes WHERE expires_at <= ?");
    if (!prune.bind(1, now).done()) return failure();
    Statement insert(db_, "INSERT OR REPLACE INTO action_codes(digest, operation, email, expires_at) VALUES(?, ?, ?, ?)");
    if (!insert.bind(1, code.digest).bind(2, code.operation).bind(3, code.email).bind(4, code.expiresAt).done())
        return failure();
    return {};
}

Expected<void> AccountDatabase::deleteActionCode(const QString& digest) {
    Statement remove(db_, "DELETE FROM action_codes WHERE digest = ?");
    if (!remove.bind(1, digest).done()) return failure();
    return {};
}

Expected<void> AccountDatabase::deleteActionCodes(const QString& email, const QString& operation) {
    Statement remove(db_, "DELETE FROM action_codes WHERE email = ? AND operation = ?");
    if (!remove.bind(1, email).bind(2, operation).done()) return failure();
    return {};
}

std::optional<StoredRefreshToken> AccountDatabase::refreshToken(const QString& digest) const {
    Statement select(db_, "SELECT uid, issued_at, claims FROM refresh_tokens WHERE digest = ?");
    select.bind(1, digest);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return StoredRefreshToken{select.text(0), select.integer(1), textMap(select.text(2))};
}

Expected<void> AccountDatabase::putRefreshToken(const QString& digest, const StoredRefreshToken& token) {
    Statement insert(db_, "INSERT OR REPLACE INTO refresh_tokens(digest, uid, issued_at, claims) VALUES(?, ?, ?, ?)");
    if (!insert.bind(1, digest).bind(2, token.uid).bind(3, token.issuedAt).bind(4, mapText(token.sessionClaims)).done())
        return failure();
    return {};
}

Expected<void> AccountDatabase::deleteRefreshToken(const QString& digest) {
    Statement remove(db_, "DELETE FROM refresh_tokens WHERE digest = ?");
    if (!remove.bind(1, digest).done()) return failure();
    return {};
}

Expected<void> AccountDatabase::deleteRefreshTokensOf(const QString& uid) {
    Statement remove(db_, "DELETE FROM refresh_tokens WHERE uid = ?");
    if (!remove.bind(1, uid).done()) return failure();
    return {};
}

Expected<bool> AccountDatabase::countAttempt(const QString& bucket, const QString& key, int limit, qint64 now,
                                             qint64 expiresAt) {
    bool counted = false;
    auto done = transaction([&]() -> Expected<void> {
        Statement prune(db_, "DELETE FROM attempts WHERE expires_at <= ?");
        if (!prune.bind(1, now).done()) return failure();
        Statement count(db_, "SELECT count(*) FROM attempts WHERE bucket = ? AND key = ?");
        if (count.bind(1, bucket).bind(2, key).step() != SQLITE_ROW) return failure();
        if (count.integer(0) >= limit) return {};
        Statement insert(db_, "INSERT INTO attempts(bucket, key, expires_at) VALUES(?, ?, ?)");
        if (!insert.bind(1, bucket).bind(2, key).bind(3, expiresAt).done()) return failure();
        counted = true;
        return {};
    });
    if (!done) return done.error();
    return counted;
}

Expected<void> AccountDatabase::clearAttempts(const QString& bucket, const QString& key) {
    Statement remove(db_, "DELETE FROM attempts WHERE bucket = ? AND key = ?");
    if (!remove.bind(1, bucket).bind(2, key).done()) return failure();
    return {};
}

std::optional<QString> AccountDatabase::meta(const QString& key) const {
    Statement select(db_, "SELECT value FROM meta WHERE key = ?");
    select.bind(1, key);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return select.text(0);
}

Expected<void> AccountDatabase::setMeta(const QString& key, const QString& value) {
    Statement upsert(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    if (!upsert.bind(1, key).bind(2, value).done()) return failure();
    return {};
}

}  // namespace platform
