#pragma once

#include "platform/core/expected.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// One prepared SQLite statement: values only ever reach the SQL as bound parameters,
// and the statement is finalised when it goes. Failures come back as Error: the code
// "data-loss" when the file is damaged, "unavailable" otherwise, with SQLite's message.
class SqlStatement {
public:
    // `Kept`: the statement stays prepared and is run many times (SQLite then plans
    // for keeping it).
    enum class Use { Once, Kept };
    static Expected<SqlStatement> prepare(sqlite3* db, const char* sql, Use use = Use::Once);
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    ~SqlStatement();

    // Parameters count from 1.
    void bindText(int index, const QString& text);
    void bindText(int index, const std::optional<QString>& text);  // NULL when absent
    void bindInt64(int index, qint64 value);
    void bindBlob(int index, QByteArrayView bytes);  // copied
    void bindNull(int index);

    // Moves on one row: true while there is one, false past the last.
    Expected<bool> step();
    // Runs a statement that gives no rows.
    Expected<void> run();
    // Ready to run again with new parameters.
    void reset();

    // Columns count from 0; valid until the next step or reset.
    qint64 int64(int column) const;
    QString text(int column) const;
    QByteArrayView blob(int column) const;
    int bytes(int column) const;
    bool isNull(int column) const;

private:
    SqlStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// The connection's last failure as an Error, "data-loss" when the file is damaged.
Error sqliteError(sqlite3* db);

}  // namespace platform
