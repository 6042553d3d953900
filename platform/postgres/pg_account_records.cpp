/*
 * Keeps accounts, action codes, refresh tokens, throttling attempts and settings in PostgreSQL
 * over one connection. A method that touches the database takes mutex_, reopens a lost connection
 * if it may, and runs its statements; transaction groups several such calls into one unit. Since
 * those calls lock again while transaction holds the mutex, it has to be one that its own thread
 * can take twice. Lookups that return an optional give nothing both for a missing row and for a
 * failed query, while methods returning Expected report the failure.
 */
#include "platform/postgres/pg_account_records.h"

#include "platform/postgres/pg_connection.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

namespace {

// JSON text, which the statements cast to jsonb.
QByteArray pgMapText(const ValueMap& map) { return toJson(Value(map)); }

// Text that does not parse, or parses to something other than a map, gives an empty map instead of
// an error.
ValueMap pgTextMap(const QString& text) {
    auto parsed = parseJson(QByteArrayView(text.toUtf8()));
    if (!parsed || !parsed->isMap()) return {};
    return *parsed->asMap();
}

// pgUserOf reads these columns by position, 0 for uid to 7 for tokens_valid_after, so the two must
// change together. It is a macro so that the compiler can join it into the SQL literals.
#define PG_USER_COLUMNS \
    "uid, email, password_hash, email_verified, disabled, custom_claims::text, created_at, tokens_valid_after"

AuthUserRecord pgUserOf(const PgResult& rows, int row) {
    AuthUserRecord user;
    user.uid = rows.text(row, 0);
    // A null email leaves the field unset, which putUser writes back as null.
    if (!rows.isNull(row, 1)) user.email = rows.text(row, 1);
    user.passwordHash = rows.text(row, 2);
    // PostgreSQL writes a boolean as "t" or "f" in its text form.
    user.emailVerified = rows.text(row, 3) == u"t";
    user.disabled = rows.text(row, 4) == u"t";
    user.customClaims = pgTextMap(rows.text(row, 5));
    user.createdAt = rows.int64(row, 6);
    user.tokensValidAfter = rows.int64(row, 7);
    return user;
}

// Sent as text; the statement turns it into a boolean with its own cast.
PgParam pgBool(bool value) { return PgParam::text(QByteArray(value ? "true" : "false")); }

// A change's outcome as the accounts report it.
Expected<void> pgWritten(const Expected<void>& change) {
    // Whatever the cause, callers see the code "unavailable"; the database's own words stay in the
    // message.
    if (change) return {};
    return Error{u"unavailable"_s, u"The accounts cannot be written: %1"_s.arg(change.error().message)};
}

}  // namespace

// The schema as one numbered step. Its statements run in order, tables before their indexes, and
// the first failure ends the step.
std::vector<MigrationStep> PgAccountRecords::migrationSteps() {
    return {MigrationStep{
        1, u"accounts, action codes, refresh tokens, attempts"_s, [](PgConnection& c) -> Expected<void> {
            // The email is unique but may be null, and PostgreSQL lets many rows hold null there,
            // so accounts without an email do not collide. No foreign key ties refresh tokens to
            // users, which is why deleteUser removes both itself.
            for (const char* statement : {
                     "CREATE TABLE auth_users(uid text PRIMARY KEY, email text UNIQUE, password_hash text NOT NULL,"
                     " email_verified boolean NOT NULL, disabled boolean NOT NULL, custom_claims jsonb NOT NULL,"
                     " created_at bigint NOT NULL, tokens_valid_after bigint NOT NULL)",
                     "CREATE TABLE auth_action_codes(digest text PRIMARY KEY, operation text NOT NULL, email text NOT "
                     "NULL,"
                     " expires_at bigint NOT NULL)",
                     "CREATE INDEX auth_action_codes_by_email ON auth_action_codes(email, operation)",
                     "CREATE INDEX auth_action_codes_by_expiry ON auth_action_codes(expires_at)",
                     "CREATE TABLE auth_refresh_tokens(digest text PRIMARY KEY, uid text NOT NULL, issued_at bigint "
                     "NOT NULL,"
                     " claims jsonb NOT NULL)",
                     "CREATE INDEX auth_refresh_tokens_by_uid ON auth_refresh_tokens(uid)",
                     "CREATE TABLE auth_attempts(bucket text NOT NULL, key text NOT NULL, expires_at bigint NOT NULL)",
                     "CREATE INDEX auth_attempts_by_key ON auth_attempts(bucket, key, expires_at)",
                     "CREATE INDEX auth_attempts_by_expiry ON auth_attempts(expires_at)",
                     "CREATE TABLE auth_meta(key text PRIMARY KEY, value text NOT NULL)",
                 })
                if (auto made = c.run(statement); !made) return made;
            return {};
        }}};
}

PgAccountRecords::PgAccountRecords(std::unique_ptr<PgConnection> connection) : connection_(std::move(connection)) {}

PgAccountRecords::~PgAccountRecords() = default;

// Call with mutex_ held. A failed reset is only logged here; the caller goes on to its statement.
void PgAccountRecords::reconnectIfLost() const {
    // Inside a transaction a new connection would run the rest of it outside one.
    if (connection_->isOpen() || inTransaction_) return;
    if (auto reopened = connection_->reset(); !reopened)
        qWarning("The database cannot be reached: %s", qPrintable(reopened.error().message));
}

// Runs `work` as one transaction, or as part of the one already open. An inner call hands back
// work's own result and leaves the commit or rollback to the outermost call, so `work` must pass
// on the errors of its steps or the rest would be committed.
Expected<void> PgAccountRecords::transaction(const std::function<Expected<void>()>& work) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    if (inTransaction_) return work();  // a step of a larger one
    // While this is set, calls made by `work` neither open a second transaction nor replace the
    // connection.
    inTransaction_ = true;
    // In read committed each statement sees what was committed before it started. countAttempt
    // needs that: its count comes after a wait for a lock and must include what the previous
    // holder inserted.
    auto done = pgWritten(connection_->transaction(PgConnection::Isolation::ReadCommitted, work));
    inTransaction_ = false;
    return done;
}

std::optional<AuthUserRecord> PgAccountRecords::userByUid(const QString& uid) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT " PG_USER_COLUMNS " FROM auth_users WHERE uid = $1", {PgParam::text(uid)});
    if (!rows || rows->rows() == 0) return std::nullopt;
    return pgUserOf(*rows, 0);
}

std::optional<AuthUserRecord> PgAccountRecords::userByEmail(const QString& email) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows =
        connection_->exec("SELECT " PG_USER_COLUMNS " FROM auth_users WHERE email = $1", {PgParam::text(email)});
    if (!rows || rows->rows() == 0) return std::nullopt;
    return pgUserOf(*rows, 0);
}

// Inserts the account or overwrites the one with the same uid. The conflict clause covers uid
// alone, so an email that belongs to another account breaks the unique rule and the write fails.
Expected<void> PgAccountRecords::putUser(const AuthUserRecord& user) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run(
        R"(INSERT INTO auth_users(uid, email, password_hash, email_verified, disabled, custom_claims, created_at,
                                  tokens_valid_after)
           VALUES($1, $2, $3, $4::boolean, $5::boolean, $6::jsonb, $7::bigint, $8::bigint)
           ON CONFLICT(uid) DO UPDATE SET email = excluded.email, password_hash = excluded.password_hash,
             email_verified = excluded.email_verified, disabled = excluded.disabled,
             custom_claims = excluded.custom_claims, created_at = excluded.created_at,
             tokens_valid_after = excluded.tokens_valid_after)",
        {PgParam::text(user.uid), user.email ? PgParam::text(*user.email) : PgParam::null(),
         PgParam::text(user.passwordHash), pgBool(user.emailVerified), pgBool(user.disabled),
         PgParam::text(pgMapText(user.customClaims)), PgParam::integer(user.createdAt),
         PgParam::integer(user.tokensValidAfter)}));
}

// One transaction for both deletes, so that no refresh token is left behind when the account is
// gone and no account loses its tokens while it stays.
Expected<void> PgAccountRecords::deleteUser(const QString& uid) {
    return transaction([&]() -> Expected<void> {
        if (auto removed = pgWritten(connection_->run("DELETE FROM auth_users WHERE uid = $1", {PgParam::text(uid)}));
            !removed)
            return removed;
        return deleteRefreshTokensOf(uid);
    });
}

// Does not look at the expiry: an expired code is still returned until a putActionCode prunes it,
// so the caller has to compare expiresAt.
std::optional<StoredActionCode> PgAccountRecords::actionCode(const QString& digest) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT operation, email, expires_at FROM auth_action_codes WHERE digest = $1",
                                  {PgParam::text(digest)});
    if (!rows || rows->rows() == 0) return std::nullopt;
    return StoredActionCode{digest, rows->text(0, 0), rows->text(0, 1), rows->int64(0, 2)};
}

// Expired codes of all accounts are cleared out on the way, which keeps the table small without a
// separate job. A code is expired at its very second: with now at 100, one expiring at 100 goes
// and one at 101 stays.
Expected<void> PgAccountRecords::putActionCode(const StoredActionCode& code, qint64 now) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    if (auto pruned = pgWritten(
            connection_->run("DELETE FROM auth_action_codes WHERE expires_at <= $1::bigint", {PgParam::integer(now)}));
        !pruned)
        return pruned;
    return pgWritten(connection_->run(
        R"(INSERT INTO auth_action_codes(digest, operation, email, expires_at) VALUES($1, $2, $3, $4::bigint)
           ON CONFLICT(digest) DO UPDATE SET operation = excluded.operation, email = excluded.email,
             expires_at = excluded.expires_at)",
        {PgParam::text(code.digest), PgParam::text(code.operation), PgParam::text(code.email),
         PgParam::integer(code.expiresAt)}));
}

Expected<void> PgAccountRecords::deleteActionCode(const QString& digest) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run("DELETE FROM auth_action_codes WHERE digest = $1", {PgParam::text(digest)}));
}

// Withdraws the codes of one operation for an email and leaves its codes for other operations
// valid.
Expected<void> PgAccountRecords::deleteActionCodes(const QString& email, const QString& operation) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run("DELETE FROM auth_action_codes WHERE email = $1 AND operation = $2",
                                      {PgParam::text(email), PgParam::text(operation)}));
}

std::optional<StoredRefreshToken> PgAccountRecords::refreshToken(const QString& digest) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT uid, issued_at, claims::text FROM auth_refresh_tokens WHERE digest = $1",
                                  {PgParam::text(digest)});
    if (!rows || rows->rows() == 0) return std::nullopt;
    return StoredRefreshToken{rows->text(0, 0), rows->int64(0, 1), pgTextMap(rows->text(0, 2))};
}

// A digest that is already stored has its row overwritten, so storing the same token twice leaves
// one row.
Expected<void> PgAccountRecords::putRefreshToken(const QString& digest, const StoredRefreshToken& token) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run(
        R"(INSERT INTO auth_refresh_tokens(digest, uid, issued_at, claims) VALUES($1, $2, $3::bigint, $4::jsonb)
           ON CONFLICT(digest) DO UPDATE SET uid = excluded.uid, issued_at = excluded.issued_at,
             claims = excluded.claims)",
        {PgParam::text(digest), PgParam::text(token.uid), PgParam::integer(token.issuedAt),
         PgParam::text(pgMapText(token.sessionClaims))}));
}

Expected<void> PgAccountRecords::deleteRefreshToken(const QString& digest) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run("DELETE FROM auth_refresh_tokens WHERE digest = $1", {PgParam::text(digest)}));
}

Expected<void> PgAccountRecords::deleteRefreshTokensOf(const QString& uid) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run("DELETE FROM auth_refresh_tokens WHERE uid = $1", {PgParam::text(uid)}));
}

// Gives true when the attempt was recorded and false when the party is at its limit. With a limit
// of 5, a party with 4 live attempts gets its fifth recorded; with 5 nothing is inserted, so
// refused attempts do not prolong the block.
Expected<bool> PgAccountRecords::countAttempt(const QString& bucket, const QString& key, int limit, qint64 now,
                                              qint64 expiresAt) {
    bool counted = false;
    // The advisory lock is what makes count and insert one step: without it two processes could
    // both read 4 and both insert. Its number is hashed from bucket and key with chr(31) between
    // them, so "ab" with "c" differs from "a" with "bc". Two parties whose hashes meet merely wait
    // for each other.
    auto done = transaction([&]() -> Expected<void> {
        // Set again inside, so that the answer belongs to this run of the work.
        counted = false;
        // Processes counting the same party take turns until their transactions end.
        if (auto locked =
                connection_->run("SELECT pg_advisory_xact_lock(hashtextextended($1::text || chr(31) || $2::text, 0))",
                                 {PgParam::text(bucket), PgParam::text(key)});
            !locked)
            return locked;
        // Removes the expired attempts of every party, not just this one, so the count that
        // follows needs no test of the expiry.
        if (auto pruned =
                connection_->run("DELETE FROM auth_attempts WHERE expires_at <= $1::bigint", {PgParam::integer(now)});
            !pruned)
            return pruned;
        auto count = connection_->exec("SELECT count(*) FROM auth_attempts WHERE bucket = $1 AND key = $2",
                                       {PgParam::text(bucket), PgParam::text(key)});
        if (!count) return count.error();
        if (count->int64(0, 0) >= limit) return {};
        if (auto inserted =
                connection_->run("INSERT INTO auth_attempts(bucket, key, expires_at) VALUES($1, $2, $3::bigint)",
                                 {PgParam::text(bucket), PgParam::text(key), PgParam::integer(expiresAt)});
            !inserted)
            return inserted;
        counted = true;
        return {};
    });
    // A database failure is an error and not false, so a caller can tell it from a reached limit.
    if (!done) return done.error();
    return counted;
}

Expected<void> PgAccountRecords::clearAttempts(const QString& bucket, const QString& key) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run("DELETE FROM auth_attempts WHERE bucket = $1 AND key = $2",
                                      {PgParam::text(bucket), PgParam::text(key)}));
}

std::optional<QString> PgAccountRecords::meta(const QString& key) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT value FROM auth_meta WHERE key = $1", {PgParam::text(key)});
    if (!rows || rows->rows() == 0) return std::nullopt;
    return rows->text(0, 0);
}

// Replaces a value that is already there; metaOrInsert is the one that keeps it.
Expected<void> PgAccountRecords::setMeta(const QString& key, const QString& value) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgWritten(connection_->run(
        "INSERT INTO auth_meta(key, value) VALUES($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {PgParam::text(key), PgParam::text(value)}));
}

// Settles on one value when several processes offer their own: the first insert stays, later ones
// do nothing, and all read back the stored value.
Expected<QString> PgAccountRecords::metaOrInsert(const QString& key, const QString& value) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    if (auto inserted =
            pgWritten(connection_->run("INSERT INTO auth_meta(key, value) VALUES($1, $2) ON CONFLICT(key) DO NOTHING",
                                       {PgParam::text(key), PgParam::text(value)}));
        !inserted)
        return inserted.error();
    // Read even after a successful insert, since doing nothing on a conflict is a success too.
    auto rows = connection_->exec("SELECT value FROM auth_meta WHERE key = $1", {PgParam::text(key)});
    if (!rows) return rows.error();
    if (rows->rows() == 0) return Error{u"unavailable"_s, u"The accounts lost a setting as it was written"_s};
    return rows->text(0, 0);
}

// The mutex stays locked while `visit` runs, so other threads wait until the walk ends. An error
// from `visit` stops the walk and is returned.
Expected<void> PgAccountRecords::forEachUser(const std::function<Expected<void>(const AuthUserRecord&)>& visit) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // In pages by uid, so the whole table is never held at once.
    QString after;
    for (;;) {
        auto rows = connection_->exec(
            "SELECT " PG_USER_COLUMNS " FROM auth_users WHERE uid > $1 ORDER BY uid LIMIT 500", {PgParam::text(after)});
        if (!rows) return rows.error();
        for (int row = 0; row < rows->rows(); ++row)
            if (auto visited = visit(pgUserOf(*rows, row)); !visited) return visited;
        // A short page is the last one. 1,200 accounts come as 500, 500 and 200; exactly 500 take
        // a second, empty page to end.
        if (rows->rows() < 500) return {};
        // The next page starts strictly after this uid, so no account is repeated, and rows
        // deleted meanwhile do not shift the pages as they would with an offset.
        after = rows->text(rows->rows() - 1, 0);
    }
}

Expected<qint64> PgAccountRecords::userCount() const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // A count without grouping gives one row even for an empty table, so row 0 can be read
    // unchecked.
    auto rows = connection_->exec("SELECT count(*) FROM auth_users");
    if (!rows) return rows.error();
    return rows->int64(0, 0);
}

// Tests the expiry itself, because expired rows stay until the next countAttempt. An attempt
// expiring exactly at `now` is not counted, which matches what the pruning there deletes.
Expected<qint64> PgAccountRecords::attemptsKept(const QString& bucket, const QString& key, qint64 now) const {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec(
        "SELECT count(*) FROM auth_attempts WHERE bucket = $1 AND key = $2 AND expires_at > $3::bigint",
        {PgParam::text(bucket), PgParam::text(key), PgParam::integer(now)});
    if (!rows) return rows.error();
    return rows->int64(0, 0);
}

}  // namespace platform::postgres
