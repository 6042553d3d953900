/*
 * Maps a bucket and path to a stored object's blob name and metadata, and holds the object's bytes
 * too when keepBytes_ is set. Objects are looked up by bucket and path, except in bytes(), which
 * goes by blob name. One connection serves all methods, so each takes mutex_ and tries to reopen a
 * lost connection before its first statement. forEach() is the one that lets the lock go in
 * between, while the visitor runs.
 */
#include "platform/postgres/pg_storage_index.h"

#include "platform/postgres/pg_connection.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

std::vector<MigrationStep> PgStorageIndex::migrationSteps() {
    return {MigrationStep{
        1, u"storage objects"_s, [](PgConnection& c) -> Expected<void> {
            // The "C" collation orders by byte values, whatever the database's locale, so "B"
            // sorts before "a". paths() and forEach() page by that order. The unique index lets a
            // blob name belong to one row only and serves the lookup in bytes().
            for (const char* statement : {
                     // "bytes" is null while the object's bytes are in a file named by "blob".
                     "CREATE TABLE storage_objects(bucket text COLLATE \"C\" NOT NULL, path text COLLATE \"C\" NOT "
                     "NULL,"
                     " blob text NOT NULL, metadata text NOT NULL, bytes bytea, PRIMARY KEY(bucket, path))",
                     "CREATE UNIQUE INDEX storage_objects_by_blob ON storage_objects(blob)",
                 })
                if (auto made = c.run(statement); !made) return made;
            return {};
        }}};
}

PgStorageIndex::PgStorageIndex(std::unique_ptr<PgConnection> connection, bool keepBytes)
    : connection_(std::move(connection)), keepBytes_(keepBytes) {}

PgStorageIndex::~PgStorageIndex() = default;

// A failed reset is only logged; the caller still runs its statement and returns what that gives.
void PgStorageIndex::reconnectIfLost() const {
    if (connection_->isOpen()) return;
    if (auto reopened = connection_->reset(); !reopened)
        qWarning("The database cannot be reached: %s", qPrintable(reopened.error().message));
}

Expected<std::optional<StorageIndexEntry>> PgStorageIndex::find(const QString& bucket, const QString& path) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT blob, metadata FROM storage_objects WHERE bucket = $1 AND path = $2",
                                  {PgParam::text(bucket), PgParam::text(path)});
    if (!rows) return rows.error();
    // An absent object is a success holding an empty optional, so callers can tell it from a
    // failed query.
    if (rows->rows() == 0) return std::optional<StorageIndexEntry>();
    return std::optional<StorageIndexEntry>(StorageIndexEntry{rows->text(0, 0), rows->text(0, 1)});
}

Expected<void> PgStorageIndex::put(const QString& bucket, const QString& path, const StorageIndexEntry& entry,
                                   const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // An existing object is replaced as a whole, in one statement. Without keepBytes_ the `bytes`
    // argument is not stored, and null also overwrites bytes an earlier row held. The conflict
    // clause covers only bucket and path: a blob name already used by another row makes the
    // statement fail.
    return connection_->run(
        R"(INSERT INTO storage_objects(bucket, path, blob, metadata, bytes) VALUES($1, $2, $3, $4, $5::bytea)
           ON CONFLICT(bucket, path) DO UPDATE SET blob = excluded.blob, metadata = excluded.metadata,
             bytes = excluded.bytes)",
        {PgParam::text(bucket), PgParam::text(path), PgParam::text(entry.blob), PgParam::text(entry.metadata),
         keepBytes_ ? PgParam::bytes(bytes) : PgParam::null()});
}

Expected<void> PgStorageIndex::remove(const QString& bucket, const QString& path) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return connection_->run("DELETE FROM storage_objects WHERE bucket = $1 AND path = $2",
                            {PgParam::text(bucket), PgParam::text(path)});
}

Expected<void> PgStorageIndex::setMetadata(const QString& bucket, const QString& path, const QString& metadata) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // Blob and bytes stay as they are, and no row is created when the object does not exist.
    return connection_->run("UPDATE storage_objects SET metadata = $3 WHERE bucket = $1 AND path = $2",
                            {PgParam::text(bucket), PgParam::text(path), PgParam::text(metadata)});
}

Expected<QStringList> PgStorageIndex::paths(const QString& bucket, const QString& from, bool after, int limit) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // For paths a, b, c and `from` b, `after` gives c, and without it b, c. To page on, a caller
    // passes the last path it got with `after` set; a path removed meanwhile does no harm, as
    // `from` need not exist.
    auto rows = connection_->exec(
        after ? "SELECT path FROM storage_objects WHERE bucket = $1 AND path > $2 ORDER BY path LIMIT $3::integer"
              : "SELECT path FROM storage_objects WHERE bucket = $1 AND path >= $2 ORDER BY path LIMIT $3::integer",
        {PgParam::text(bucket), PgParam::text(from), PgParam::integer(limit)});
    if (!rows) return rows.error();
    QStringList paths;
    paths.reserve(rows->rows());
    for (int row = 0; row < rows->rows(); ++row) paths.append(rows->text(row, 0));
    return paths;
}

Expected<QByteArray> PgStorageIndex::bytes(const QString& blob) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // Binary results bring the bytea as raw bytes; in text form it would arrive escaped and
    // bytes() would return the escapes.
    auto rows = connection_->exec("SELECT bytes FROM storage_objects WHERE blob = $1", {PgParam::text(blob)},
                                  /*binaryResults=*/true);
    if (!rows) return rows.error();
    // A null means the bytes were not kept in the row, and is an error like a missing row. An
    // object of zero length is not null and comes back empty.
    if (rows->rows() == 0 || rows->isNull(0, 0))
        return Error{u"unavailable"_s, u"The stored bytes of %1 are missing"_s.arg(blob)};
    return rows->bytes(0, 0);
}

Expected<QSet<QString>> PgStorageIndex::blobsOf(const QString& bucket) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT blob FROM storage_objects WHERE bucket = $1", {PgParam::text(bucket)});
    if (!rows) return rows.error();
    QSet<QString> ids;
    for (int row = 0; row < rows->rows(); ++row) ids.insert(rows->text(row, 0));
    return ids;
}

Expected<void> PgStorageIndex::forEach(
    const std::function<Expected<void>(const QString& bucket, const QString& path, const StorageIndexEntry&)>& visit) {
    // A unique_lock, unlike the lock_guard elsewhere, can be released and taken again between
    // pages.
    std::unique_lock lock(mutex_);
    reconnectIfLost();
    // In pages by key, so the whole table is never held at once; the lock is let go
    // while `visit` works, which may use this index.
    QString bucket, path;
    // The next page starts after the last key seen, not at a row number, so rows the visitor
    // removes do not shift it. Pairs compare bucket first: after (a, z) comes (b, a). The pages
    // are separate queries, so an object added behind the current key is not visited.
    for (bool first = true;; first = false) {
        auto rows = connection_->exec(
            first ? "SELECT bucket, path, blob, metadata FROM storage_objects ORDER BY bucket, path LIMIT 500"
                  : "SELECT bucket, path, blob, metadata FROM storage_objects WHERE (bucket, path) > ($1, $2)"
                    " ORDER BY bucket, path LIMIT 500",
            first ? PgParams{} : PgParams{PgParam::text(bucket), PgParam::text(path)});
        if (!rows) return rows.error();
        // The page in `rows` belongs to this call, so it can be read without the lock. An error
        // from `visit` ends the walk at that object.
        lock.unlock();
        for (int row = 0; row < rows->rows(); ++row)
            if (auto visited = visit(rows->text(row, 0), rows->text(row, 1),
                                     StorageIndexEntry{rows->text(row, 2), rows->text(row, 3)});
                !visited)
                return visited;
        // A short page is the last one: 1200 objects take pages of 500, 500 and 200, while exactly
        // 1000 take a third, empty query.
        if (rows->rows() < 500) return {};
        bucket = rows->text(rows->rows() - 1, 0);
        path = rows->text(rows->rows() - 1, 1);
        lock.lock();
    }
}

Expected<qint64> PgStorageIndex::count() {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec("SELECT count(*) FROM storage_objects");
    if (!rows) return rows.error();
    return rows->int64(0, 0);
}

}  // namespace platform::postgres
