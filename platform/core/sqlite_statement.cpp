/*
 * Wraps one prepared SQLite statement, finalizing it when its owner goes and turning failures to
 * prepare or step into Error values. Parameters are bound first, then the statement is stepped row
 * by row or run once; reset() readies it for new values. The column getters read the current row,
 * so they need a step() that gave true.
 */
#include "platform/core/sqlite_statement.h"

#include "platform/core/error_codes.h"

#include <sqlite3.h>

#include <utility>

namespace platform {

// Reads the connection's latest error, so it must come before another call on that connection
// replaces it.
Error sqliteError(sqlite3* db) {
    const int code = sqlite3_errcode(db);
    const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    return Error{damaged ? errc::kDataLoss : errc::kUnavailable, QString::fromUtf8(sqlite3_errmsg(db))};
}

Expected<SqlStatement> SqlStatement::prepare(sqlite3* db, const char* sql, Use use) {
    sqlite3_stmt* statement = nullptr;
    const unsigned flags = use == Use::Kept ? SQLITE_PREPARE_PERSISTENT : 0;
    if (sqlite3_prepare_v3(db, sql, -1, flags, &statement, nullptr) != SQLITE_OK) {
        // After a failed prepare the statement is null, and finalizing null does nothing, so the
        // error stays readable.
        sqlite3_finalize(statement);
        return sqliteError(db);
    }
    return SqlStatement(db, statement);
}

// The source is left with a null statement, so its destructor has nothing to finalize.
SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

SqlStatement::~SqlStatement() { sqlite3_finalize(statement_); }

void SqlStatement::bindText(int index, const QString& text) {
    // The length is in bytes, two per UTF-16 unit: "abc" passes 6. SQLITE_TRANSIENT makes SQLite
    // copy the text, so the string may go away after the call.
    sqlite3_bind_text16(statement_, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void SqlStatement::bindText(int index, const std::optional<QString>& text) {
    if (text)
        bindText(index, *text);
    else
        bindNull(index);
}

void SqlStatement::bindInt64(int index, qint64 value) { sqlite3_bind_int64(statement_, index, value); }

void SqlStatement::bindBlob(int index, QByteArrayView bytes) {
    // An empty blob still binds a value, not NULL.
    sqlite3_bind_blob(statement_, index, bytes.isEmpty() ? "" : bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

Expected<bool> SqlStatement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return sqliteError(db_);
}

Expected<void> SqlStatement::run() {
    auto stepped = step();
    // step() has already copied any error, so resetting cannot lose it; a row it produced is
    // discarded.
    reset();
    if (!stepped) return stepped.error();
    return {};
}

void SqlStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset() keeps the bindings; clearing them makes a parameter that is not bound again
    // NULL instead of its old value.
    sqlite3_clear_bindings(statement_);
}

qint64 SqlStatement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

QString SqlStatement::text(int column) const {
    const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    // Asked after the text, whose conversion to UTF-16 settles the size.
    const int bytes = sqlite3_column_bytes16(statement_, column);
    return data ? QString::fromUtf16(data, bytes / 2) : QString();
}

// The view points into SQLite's memory and ends with the next step, reset or conversion of the
// column.
QByteArrayView SqlStatement::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArrayView(data, sqlite3_column_bytes(statement_, column));
}

int SqlStatement::bytes(int column) const { return sqlite3_column_bytes(statement_, column); }

// Ask before reading the column as another type: after a conversion SQLite leaves the reported
// type undefined.
bool SqlStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

}  // namespace platform
