/*
 * Keeps users, action codes, refresh tokens, counted attempts and settings in one SQLite file
 * behind a single connection. open() must succeed before the other calls, since they all work on
 * db_. A call prepares its SQL with bound values through the helpers below, then either runs it as
 * a change or steps through its rows. Single-row readers turn a failure into "nothing found",
 * while counts, walks and changes return the error. Steps that must hold together run inside
 * transaction(); a change outside it commits by itself.
 */
#include "platform/auth/account_database.h"

#include "platform/core/sqlite_statement.h"
#include "platform/value/value_json.h"

#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// These overloads let prepared() take texts, optional texts and numbers in one argument list, each
// bound by its own type.
void bind(SqlStatement& statement, int index, const QString& text) { statement.bindText(index, text); }
void bind(SqlStatement& statement, int index, const std::optional<QString>& text) { statement.bindText(index, text); }
void bind(SqlStatement& statement, int index, qint64 number) { statement.bindInt64(index, number); }

// `sql` prepared with `values` bound to its parameters in order.
template <typename... Values>
Expected<SqlStatement> prepared(sqlite3* db, const char* sql, const Values&... values) {
    auto statement = SqlStatement::prepare(db, sql);
    if (!statement) return statement.error();
    // SQLite numbers parameters from 1, hence the increment before each bind. The fold runs left
    // to right, so in deleteActionCodes() the email goes to parameter 1 and the operation to 2;
    // the arguments must follow the order of the question marks.
    int index = 0;
    (bind(*statement, ++index, values), ...);
    return statement;
}

// Runs a statement that gives no rows.
template <typename... Values>
Expected<void> change(sqlite3* db, const char* sql, const Values&... values) {
    // Errors leave here as they came; the callers pass them through written() to give them the
    // code the accounts report.
    auto statement = prepared(db, sql, values...);
    if (!statement) return statement.error();
    return statement->run();
}

// The statement on the query's first row; none when there is no row, or when the query
// fails (the readers answer "not found" then, having no error to give).
template <typename... Values>
std::optional<SqlStatement> firstRow(sqlite3* db, const char* sql, const Values&... values) {
    auto statement = prepared(db, sql, values...);
    if (!statement) return std::nullopt;
    // Two answers in one: the outer test is whether the step worked, the inner one whether it
    // reached a row.
    const auto row = statement->step();
    if (!row || !*row) return std::nullopt;
    // The statement is handed over still standing on its row, so the caller reads the columns from
    // it without stepping again.
    return std::move(*statement);
}

QString mapText(const ValueMap& map) { return QString::fromUtf8(toJson(Value(map))); }

// Text that is not JSON, or is JSON of another kind such as a list, reads as an empty map. Damaged
// claims therefore look like no claims and raise no error.
ValueMap textMap(const QString& text) {
    auto parsed = parseJson(QByteArrayView(text.toUtf8()));
    if (!parsed || !parsed->isMap()) return {};
    return *parsed->asMap();
}

// userOf() reads these columns by position. A column added, removed or moved here needs the same
// change in its indexes, and in both user lookups and forEachUser(), which share this list,
// nothing else.
#define USER_COLUMNS "uid, email, password_hash, email_verified, disabled, custom_claims, created_at, tokens_valid_after"

AuthUserRecord userOf(const SqlStatement& row) {
    AuthUserRecord user;
    user.uid = row.text(0);
    // A user without an email has NULL here and keeps the field unset rather than holding an empty
    // text. The UNIQUE column still allows several such users, because SQLite treats NULLs as
    // distinct.
    if (!row.isNull(1)) user.email = row.text(1);
    user.passwordHash = row.text(2);
    user.emailVerified = row.int64(3) != 0;
    user.disabled = row.int64(4) != 0;
    user.customClaims = textMap(row.text(5));
    user.createdAt = row.int64(6);
    user.tokensValidAfter = row.int64(7);
    return user;
}

// A change's outcome as the accounts report it.
Expected<void> written(const Expected<void>& change) {
    // Success passes through; a failure keeps its message but takes the code "unavailable",
    // whatever code it had before.
    if (change) return {};
    return Error{u"unavailable"_s, u"The accounts cannot be written: %1"_s.arg(change.error().message)};
}

}  // namespace

// db_ is null when open() was not called or could not open the file.
AccountDatabase::~AccountDatabase() {
    if (db_) sqlite3_close(db_);
}

// Takes several statements separated by semicolons and stops at the first that fails. It binds no
// values, so it is used here for fixed SQL only.
Expected<void> AccountDatabase::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return written(sqliteError(db_));
    return {};
}

Expected<void> AccountDatabase::open(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // SQLite usually hands out a connection even when opening fails. The message belongs to that
    // connection, so it is copied before the close, and db_ is cleared so that the destructor does
    // not close it a second time.
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        db_ = nullptr;
        return Error{u"unavailable"_s, u"Cannot open the accounts %1: %2"_s.arg(path, message)};
    }
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy. Set before the first statements, so the setup below waits too.
    sqlite3_busy_timeout(db_, 5000);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // SQLite reads the file's content only when first needed, so a file that is no database tends
    // to fail here and not at the open above; hence the different error code. With
    // synchronous=FULL the log is synced at each commit, which lets a committed change survive a
    // power loss.
    if (auto wal = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !wal)
        return Error{u"FormatException"_s, u"The accounts %1 are damaged: %2"_s.arg(path, wal.error().message)};
    // IF NOT EXISTS leaves tables of an existing file as they are. A column added to this text
    // reaches new files only; older ones need a step that alters the table.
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
    // The log and its shared-memory index belong to the same accounts and get the same permissions
    // as the main file. Either may be absent, so each is checked first.
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1StringView(suffix)))
            QFile::setPermissions(path + QLatin1StringView(suffix), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {};
}

Expected<void> AccountDatabase::transaction(const std::function<Expected<void>()>& work) {
    // IMMEDIATE takes the write lock at the start, so nothing another connection writes can slip
    // between a read in `work` and the write that depends on it. SQLite refuses a BEGIN inside a
    // transaction, so `work` must not call deleteUser() or countAttempt(), which begin their own.
    if (auto begun = exec("BEGIN IMMEDIATE"); !begun) return begun;
    auto done = work();
    // A failed rollback adds nothing to the caller's answer: the work's own error is
    // what went wrong, and SQLite ends the transaction itself when it cannot go on.
    if (!done) {
        (void)exec("ROLLBACK");
        return done;
    }
    // A COMMIT refused as busy leaves the transaction open; without the rollback the next BEGIN
    // would fail.
    if (auto committed = exec("COMMIT"); !committed) {
        (void)exec("ROLLBACK");
        return committed;
    }
    return {};
}

std::optional<AuthUserRecord> AccountDatabase::userByUid(const QString& uid) const {
    const auto row = firstRow(db_, "SELECT " USER_COLUMNS " FROM users WHERE uid = ?", uid);
    if (!row) return std::nullopt;
    return userOf(*row);
}

// The column compares texts byte by byte, so an address in another letter case is not found.
std::optional<AuthUserRecord> AccountDatabase::userByEmail(const QString& email) const {
    const auto row = firstRow(db_, "SELECT " USER_COLUMNS " FROM users WHERE email = ?", email);
    if (!row) return std::nullopt;
    return userOf(*row);
}

Expected<void> AccountDatabase::putUser(const AuthUserRecord& user) {
    // Only a clash on uid turns into an update. An email already held by another uid makes the
    // statement fail, where INSERT OR REPLACE would delete that other user's row.
    return written(change(db_, R"(INSERT INTO users(uid, email, password_hash, email_verified, disabled, custom_claims,
                                                    created_at, tokens_valid_after) VALUES(?, ?, ?, ?, ?, ?, ?, ?)
                                  ON CONFLICT(uid) DO UPDATE SET email = excluded.email,
                                    password_hash = excluded.password_hash, email_verified = excluded.email_verified,
                                    disabled = excluded.disabled, custom_claims = excluded.custom_claims,
                                    created_at = excluded.created_at, tokens_valid_after = excluded.tokens_valid_after)",
                          user.uid, user.email, user.passwordHash, qint64(user.emailVerified), qint64(user.disabled),
                          mapText(user.customClaims), user.createdAt, user.tokensValidAfter));
}

Expected<void> AccountDatabase::deleteUser(const QString& uid) {
    // The schema ties no tokens to users by a foreign key, so they are deleted explicitly, and in
    // one transaction so that neither part goes alone. An unknown uid removes no rows and still
    // succeeds.
    return transaction([&]() -> Expected<void> {
        if (auto removed = written(change(db_, "DELETE FROM users WHERE uid = ?", uid)); !removed) return removed;
        return deleteRefreshTokensOf(uid);
    });
}

// Expiry is not checked: an expired code is returned until putActionCode() prunes it, so the
// caller has to compare expiresAt.
std::optional<StoredActionCode> AccountDatabase::actionCode(const QString& digest) const {
    const auto row = firstRow(db_, "SELECT operation, email, expires_at FROM action_codes WHERE digest = ?", digest);
    if (!row) return std::nullopt;
    return StoredActionCode{digest, row->text(0), row->text(1), row->int64(2)};
}

Expected<void> AccountDatabase::putActionCode(const StoredActionCode& code, qint64 now) {
    // A code is expired from its very moment on: with expires_at 1000 it stays at now = 999 and
    // goes at 1000. If the insert below fails after this delete, only expired codes are lost.
    if (auto pruned = written(change(db_, "DELETE FROM action_codes WHERE expires_at <= ?", now)); !pruned)
        return pruned;
    return written(change(db_, "INSERT OR REPLACE INTO action_codes(digest, operation, email, expires_at) VALUES(?, ?, ?, ?)",
                          code.digest, code.operation, code.email, code.expiresAt));
}

Expected<void> AccountDatabase::deleteActionCode(const QString& digest) {
    return written(change(db_, "DELETE FROM action_codes WHERE digest = ?", digest));
}

Expected<void> AccountDatabase::deleteActionCodes(const QString& email, const QString& operation) {
    return written(change(db_, "DELETE FROM action_codes WHERE email = ? AND operation = ?", email, operation));
}

std::optional<StoredRefreshToken> AccountDatabase::refreshToken(const QString& digest) const {
    const auto row = firstRow(db_, "SELECT uid, issued_at, claims FROM refresh_tokens WHERE digest = ?", digest);
    if (!row) return std::nullopt;
    return StoredRefreshToken{row->text(0), row->int64(1), textMap(row->text(2))};
}

Expected<void> AccountDatabase::putRefreshToken(const QString& digest, const StoredRefreshToken& token) {
    // A token stored again under the same digest replaces the former row, claims included.
    return written(change(db_, "INSERT OR REPLACE INTO refresh_tokens(digest, uid, issued_at, claims) VALUES(?, ?, ?, ?)",
                          digest, token.uid, token.issuedAt, mapText(token.sessionClaims)));
}

Expected<void> AccountDatabase::deleteRefreshToken(const QString& digest) {
    return written(change(db_, "DELETE FROM refresh_tokens WHERE digest = ?", digest));
}

// Begins no transaction of its own, which is what lets deleteUser() call it inside one.
Expected<void> AccountDatabase::deleteRefreshTokensOf(const QString& uid) {
    return written(change(db_, "DELETE FROM refresh_tokens WHERE uid = ?", uid));
}

Expected<bool> AccountDatabase::countAttempt(const QString& bucket, const QString& key, int limit, qint64 now,
                                             qint64 expiresAt) {
    bool counted = false;
    auto done = transaction([&]() -> Expected<void> {
        // Pruning covers all buckets and keys, and comes first so that the count below needs no
        // test of the expiry.
        if (auto pruned = written(change(db_, "DELETE FROM attempts WHERE expires_at <= ?", now)); !pruned) return pruned;
        auto count = prepared(db_, "SELECT count(*) FROM attempts WHERE bucket = ? AND key = ?", bucket, key);
        if (!count) return written(count.error());
        const auto row = count->step();
        if (!row) return written(row.error());
        // With limit 5 and 4 attempts kept, this one is counted as the fifth; with 5 kept it
        // returns here and `counted` stays false. Returning success, not an error, still commits
        // the pruning.
        if (*row && count->int64(0) >= limit) return {};
        if (auto inserted = written(change(db_, "INSERT INTO attempts(bucket, key, expires_at) VALUES(?, ?, ?)", bucket,
                                           key, expiresAt));
            !inserted)
            return inserted;
        counted = true;
        return {};
    });
    // When the commit fails the answer is the error, even if `counted` was already set, because
    // the row was rolled back.
    if (!done) return done.error();
    return counted;
}

Expected<void> AccountDatabase::clearAttempts(const QString& bucket, const QString& key) {
    return written(change(db_, "DELETE FROM attempts WHERE bucket = ? AND key = ?", bucket, key));
}

std::optional<QString> AccountDatabase::meta(const QString& key) const {
    const auto row = firstRow(db_, "SELECT value FROM meta WHERE key = ?", key);
    if (!row) return std::nullopt;
    return row->text(0);
}

Expected<void> AccountDatabase::setMeta(const QString& key, const QString& value) {
    return written(change(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)", key, value));
}

Expected<QString> AccountDatabase::metaOrInsert(const QString& key, const QString& value) {
    // An existing row is left untouched, and the value is then read back instead of being assumed.
    // If one process stores "a" and a second offers "b", the second insert is ignored and both get
    // "a".
    if (auto inserted = written(change(db_, "INSERT OR IGNORE INTO meta(key, value) VALUES(?, ?)", key, value)); !inserted)
        return inserted.error();
    // Not firstRow(), since here a failed read must reach the caller as an error and not as a
    // missing value.
    auto query = prepared(db_, "SELECT value FROM meta WHERE key = ?", key);
    if (!query) return query.error();
    const auto row = query->step();
    if (!row) return row.error();
    if (!*row) return Error{u"unavailable"_s, u"The accounts lost a setting as it was written"_s};
    return query->text(0);
}

// Rows are read one at a time and the query stays open while `visit` runs. `visit` should not
// change the users table on this connection: SQLite leaves it undefined whether such changes show
// up in the running query. Its error ends the walk and is returned unchanged.
Expected<void> AccountDatabase::forEachUser(const std::function<Expected<void>(const AuthUserRecord&)>& visit) const {
    auto query = prepared(db_, "SELECT " USER_COLUMNS " FROM users ORDER BY uid");
    if (!query) return query.error();
    for (;;) {
        const auto row = query->step();
        if (!row) return row.error();
        if (!*row) return {};
        if (auto visited = visit(userOf(*query)); !visited) return visited;
    }
}

// Works like forEachUser(), with the digest passed beside the token because StoredRefreshToken
// does not hold it.
Expected<void> AccountDatabase::forEachRefreshToken(
    const std::function<Expected<void>(const QString& digest, const StoredRefreshToken&)>& visit) const {
    auto query = prepared(db_, "SELECT digest, uid, issued_at, claims FROM refresh_tokens ORDER BY digest");
    if (!query) return query.error();
    for (;;) {
        const auto row = query->step();
        if (!row) return row.error();
        if (!*row) return {};
        if (auto visited =
                visit(query->text(0), StoredRefreshToken{query->text(1), query->int64(2), textMap(query->text(3))});
            !visited)
            return visited;
    }
}

// Filters by expiry instead of pruning, so it only reads. The test mirrors the prune in
// countAttempt(): an attempt with expires_at 1000 counts at now = 999 and no longer at 1000.
Expected<qint64> AccountDatabase::attemptsKept(const QString& bucket, const QString& key, qint64 now) const {
    auto query =
        prepared(db_, "SELECT count(*) FROM attempts WHERE bucket = ? AND key = ? AND expires_at > ?", bucket, key, now);
    if (!query) return query.error();
    const auto row = query->step();
    if (!row) return row.error();
    return *row ? query->int64(0) : 0;
}

Expected<void> AccountDatabase::forEachActionCode(
    qint64 now, const std::function<Expected<void>(const StoredActionCode&)>& visit) const {
    // Expired codes may still be in the table, as only putActionCode() prunes them; the filter
    // keeps them out of the walk.
    auto query = prepared(db_,
                          "SELECT digest, operation, email, expires_at FROM action_codes WHERE expires_at > ? "
                          "ORDER BY digest",
                          now);
    if (!query) return query.error();
    for (;;) {
        const auto row = query->step();
        if (!row) return row.error();
        if (!*row) return {};
        if (auto visited = visit(StoredActionCode{query->text(0), query->text(1), query->text(2), query->int64(3)});
            !visited)
            return visited;
    }
}

Expected<void> AccountDatabase::forEachAttempt(
    qint64 now,
    const std::function<Expected<void>(const QString& bucket, const QString& key, qint64 expiresAt)>& visit) const {
    // The attempts table has no unique key, so two attempts with the same bucket, key and expiry
    // are two rows and give two calls. Merging them in a copy would lower the count that limits
    // are checked against.
    auto query = prepared(db_,
                          "SELECT bucket, key, expires_at FROM attempts WHERE expires_at > ? "
                          "ORDER BY bucket, key, expires_at",
                          now);
    if (!query) return query.error();
    for (;;) {
        const auto row = query->step();
        if (!row) return row.error();
        if (!*row) return {};
        if (auto visited = visit(query->text(0), query->text(1), query->int64(2)); !visited) return visited;
    }
}

Expected<qint64> AccountDatabase::userCount() const {
    auto query = prepared(db_, "SELECT count(*) FROM users");
    if (!query) return query.error();
    const auto row = query->step();
    if (!row) return row.error();
    // count(*) gives a row even for an empty table, so the 0 is only a fallback.
    return *row ? query->int64(0) : 0;
}

}  // namespace platform
