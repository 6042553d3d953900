/*
 * Keeps one row per stored object in an SQLite table, keyed by bucket and path, with the id of the
 * object's bytes and its metadata as text. A successful open must come first, because the queries
 * and changes prepare their statements on the connection it leaves in db_. Each of them runs a
 * single statement and hands any SQLite error back to the caller. Nothing but the connection is
 * kept between calls.
 */
#include "platform/storage/sqlite_storage_index.h"

#include "platform/core/error_codes.h"
#include "platform/core/sqlite_statement.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

SqliteStorageIndex::~SqliteStorageIndex() {
    // sqlite3_close refuses while a statement is unfinalized, so no statement may outlive this
    // object.
    if (db_) sqlite3_close(db_);
}

// Expects db_ to be null, since sqlite3_open overwrites it. On failure db_ is null again, so the
// destructor does not close the handle a second time.
Expected<void> SqliteStorageIndex::open(const QString& file) {
    const QByteArray name = file.toUtf8();
    if (sqlite3_open(name.constData(), &db_) != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails. It holds the message, which must be
        // copied before the close.
        Error error{errc::kUnavailable,
                    u"Cannot open the storage index: %1"_s.arg(QString::fromUtf8(sqlite3_errmsg(db_)))};
        sqlite3_close(db_);
        db_ = nullptr;
        return error;
    }
    char* message = nullptr;
    const char* schema =
        // An object's row commits only once it is on the disk, after its file.
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS objects(bucket TEXT NOT NULL, path TEXT NOT NULL, blob TEXT NOT NULL,"
        " metadata TEXT NOT NULL, PRIMARY KEY(bucket, path));";
    // Runs at each open: synchronous is a setting of the connection and is not stored in the file,
    // while IF NOT EXISTS leaves an existing table alone.
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        Error error{errc::kUnavailable, u"The storage index is damaged: %1"_s.arg(QString::fromUtf8(message))};
        sqlite3_free(message);
        sqlite3_close(db_);
        db_ = nullptr;
        return error;
    }
    return {};
}

// A missing row is a success holding nullopt; an error means that the index could not be read.
Expected<std::optional<StorageIndexEntry>> SqliteStorageIndex::find(const QString& bucket, const QString& path) {
    auto query = SqlStatement::prepare(db_, "SELECT blob, metadata FROM objects WHERE bucket = ?1 AND path = ?2");
    if (!query) return query.error();
    query->bindText(1, bucket);
    query->bindText(2, path);
    auto row = query->step();
    if (!row) return row.error();
    if (!*row) return std::optional<StorageIndexEntry>();
    return std::optional<StorageIndexEntry>(StorageIndexEntry{query->text(0), query->text(1)});
}

// Replaces the whole row, the blob id included, so a caller that wants to delete the old file must
// look up its id beforehand. The bytes are ignored because they live in files.
Expected<void> SqliteStorageIndex::put(const QString& bucket, const QString& path, const StorageIndexEntry& entry,
                                       const QByteArray&) {
    auto insert = SqlStatement::prepare(
        db_, "INSERT OR REPLACE INTO objects(bucket, path, blob, metadata) VALUES(?1, ?2, ?3, ?4)");
    if (!insert) return insert.error();
    insert->bindText(1, bucket);
    insert->bindText(2, path);
    insert->bindText(3, entry.blob);
    insert->bindText(4, entry.metadata);
    return insert->run();
}

Expected<void> SqliteStorageIndex::remove(const QString& bucket, const QString& path) {
    auto remove = SqlStatement::prepare(db_, "DELETE FROM objects WHERE bucket = ?1 AND path = ?2");
    if (!remove) return remove.error();
    remove->bindText(1, bucket);
    remove->bindText(2, path);
    return remove->run();
}

// Leaves the blob column as it is, and an UPDATE that matches no row adds none.
Expected<void> SqliteStorageIndex::setMetadata(const QString& bucket, const QString& path, const QString& metadata) {
    auto change = SqlStatement::prepare(db_, "UPDATE objects SET metadata = ?3 WHERE bucket = ?1 AND path = ?2");
    if (!change) return change.error();
    change->bindText(1, bucket);
    change->bindText(2, path);
    change->bindText(3, metadata);
    return change->run();
}

// With the paths a, b and c and `from` b, the result is b, c when `after` is false and c when it
// is true. SQLite takes a negative limit as no limit.
Expected<QStringList> SqliteStorageIndex::paths(const QString& bucket, const QString& from, bool after, int limit) {
    auto query = SqlStatement::prepare(
        db_, after ? "SELECT path FROM objects WHERE bucket = ?1 AND path > ?2 ORDER BY path LIMIT ?3"
                   : "SELECT path FROM objects WHERE bucket = ?1 AND path >= ?2 ORDER BY path LIMIT ?3");
    if (!query) return query.error();
    query->bindText(1, bucket);
    query->bindText(2, from);
    query->bindInt64(3, limit);
    QStringList paths;
    for (;;) {
        auto row = query->step();
        if (!row) return row.error();
        if (!*row) return paths;
        paths.append(query->text(0));
    }
}

Expected<QByteArray> SqliteStorageIndex::bytes(const QString&) {
    return Error{errc::kUnavailable, u"This storage keeps its objects in files"_s};
}

// Gives the full set or an error, never part of it: the sweep deletes files whose id is not in the
// set, so a partial one would cost live objects.
Expected<QSet<QString>> SqliteStorageIndex::blobsOf(const QString& bucket) {
    auto query = SqlStatement::prepare(db_, "SELECT blob FROM objects WHERE bucket = ?1");
    if (!query) return query.error();
    query->bindText(1, bucket);
    QSet<QString> ids;
    for (;;) {
        auto row = query->step();
        if (!row) return row.error();
        if (!*row) return ids;
        ids.insert(query->text(0));
    }
}

// The query is still open while `visit` runs. The first error from `visit` ends the walk and is
// returned unchanged.
Expected<void> SqliteStorageIndex::forEach(
    const std::function<Expected<void>(const QString& bucket, const QString& path, const StorageIndexEntry&)>& visit) {
    auto query = SqlStatement::prepare(db_, "SELECT bucket, path, blob, metadata FROM objects ORDER BY bucket, path");
    if (!query) return query.error();
    for (;;) {
        auto row = query->step();
        if (!row) return row.error();
        if (!*row) return {};
        if (auto visited = visit(query->text(0), query->text(1), StorageIndexEntry{query->text(2), query->text(3)});
            !visited)
            return visited;
    }
}

Expected<qint64> SqliteStorageIndex::count() {
    auto query = SqlStatement::prepare(db_, "SELECT count(*) FROM objects");
    if (!query) return query.error();
    auto row = query->step();
    if (!row) return row.error();
    return *row ? query->int64(0) : 0;
}

}  // namespace platform
