#include "platform/backend/document_store_salvage.h"

#include "platform/firestore/value_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <functional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
    QString message() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
};

// Adds the paths one listing names; false when it broke off before its end.
bool listPaths(sqlite3* db, const char* sql, QSet<QByteArray>& paths) {
    Statement list(db, sql);
    if (!list.s) return false;
    int rc;
    while ((rc = sqlite3_step(list.s)) == SQLITE_ROW)
        paths.insert(
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(list.s, 0)), sqlite3_column_bytes(list.s, 0)));
    return rc == SQLITE_DONE;
}

// The present layout names documents by their collection's number and their id, in the
// table's rows and in its index of those two. Each is listed from both ends (a damaged
// page then hides only what is on it), and the index entries add the documents they name.
bool salvageHasPresentLayout(sqlite3* db) {
    Statement columns(db, "SELECT 1 FROM pragma_table_info('documents') WHERE name = 'collection'");
    return columns.s && sqlite3_step(columns.s) == SQLITE_ROW;
}

QByteArray salvageColumnBytes(sqlite3_stmt* s, int column) {
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column));
}

// Adds the paths the present layout names; false when the listing of the documents broke off.
bool salvageListPresentPaths(sqlite3* db, QSet<QByteArray>& paths) {
    QHash<qint64, QByteArray> collections;
    {
        Statement list(db, "SELECT id, path FROM collections");
        while (list.s && sqlite3_step(list.s) == SQLITE_ROW)
            collections.insert(sqlite3_column_int64(list.s, 0), salvageColumnBytes(list.s, 1));
    }
    bool whole = true;
    const auto listFromBothEnds = [&](const char* forward, const char* backward) {
        for (const char* sql : {forward, backward}) {
            Statement list(db, sql);
            if (!list.s) {
                whole = false;
                return;
            }
            int rc;
            while ((rc = sqlite3_step(list.s)) == SQLITE_ROW)
                if (auto collection = collections.constFind(sqlite3_column_int64(list.s, 0));
                    collection != collections.cend())
                    paths.insert(*collection + '/' + salvageColumnBytes(list.s, 1));
            if (rc == SQLITE_DONE) return;
            whole = false;  // read from the other end, the rest is still found
        }
    };
    listFromBothEnds("SELECT collection, id FROM documents NOT INDEXED ORDER BY rowid",
                     "SELECT collection, id FROM documents NOT INDEXED ORDER BY rowid DESC");
    listFromBothEnds("SELECT collection, id FROM documents ORDER BY collection, id",
                     "SELECT collection, id FROM documents ORDER BY collection DESC, id DESC");
    Statement indexed(db, "SELECT s.parent, e.doc_id FROM index_scopes s CROSS JOIN index_entries e ON e.scope = s.id");
    while (indexed.s && sqlite3_step(indexed.s) == SQLITE_ROW)
        paths.insert(salvageColumnBytes(indexed.s, 0) + '/' + salvageColumnBytes(indexed.s, 1));
    return whole;
}

Error unavailable(const QString& what, const QString& detail) {
    return Error{u"unavailable"_s, u"%1: %2"_s.arg(what, detail)};
}

// Moves `from` and its log files to `to`; false (with what was moved put back) when one fails.
bool moveWithLogs(const QString& from, const QString& to) {
    QStringList moved;
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s}) {
        if (!QFile::exists(from + suffix)) continue;
        if (!QFile::rename(from + suffix, to + suffix)) {
            for (const QString& back : moved) QFile::rename(to + back, from + back);
            return false;
        }
        moved.append(suffix);
    }
    return true;
}

}  // namespace

Expected<DocumentSalvage> salvageDocumentStore(const QString& filePath, const QString& stamp) {
    const QFileInfo info(filePath);
    if (!info.isFile() || info.size() == 0)
        return Error{u"not-found"_s,
                     u"There is nothing to salvage in %1: the file is missing or empty."_s.arg(filePath)};

    Database damaged;
    if (sqlite3_open_v2(filePath.toUtf8().constData(), &damaged.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return unavailable(u"Cannot read %1"_s.arg(filePath), damaged.message());

    // Each listing walks a different tree of the file, so a damaged page hides a path
    // only when every tree that names it is damaged there.
    DocumentSalvage result;
    QSet<QByteArray> paths;
    const bool present = salvageHasPresentLayout(damaged.db);
    if (present) {
        result.everyDocumentListed = salvageListPresentPaths(damaged.db, paths);
    } else {
        for (const char* sql : {"SELECT path FROM documents NOT INDEXED",
                                "SELECT path FROM documents INDEXED BY documents_by_parent WHERE parent >= ''",
                                "SELECT path FROM documents INDEXED BY documents_by_group WHERE collection_id >= ''"})
            if (!listPaths(damaged.db, sql, paths)) result.everyDocumentListed = false;
    }

    const QString salvagePath = filePath + u".salvage"_s;
    const auto removeSalvage = [salvagePath] {
        for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s})
            QFile::remove(salvagePath + suffix);
    };
    removeSalvage();
    // A salvage that stops part-way leaves no half-written copy behind: the copy (and its
    // logs) go once it is closed. After success it has been renamed, so nothing is left.
    struct SalvageCleanup {
        std::function<void()> run;
        ~SalvageCleanup() { run(); }
    } cleanup{removeSalvage};
    {
        Database fresh;
        if (sqlite3_open_v2(salvagePath.toUtf8().constData(), &fresh.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            return unavailable(u"Cannot create %1"_s.arg(salvagePath), fresh.message());
        // The first layout of the store: documents only, by path. The store converts such
        // a file when it opens it, so nothing else has to be rebuilt here.
        const char* schema =
            "CREATE TABLE documents (path TEXT PRIMARY KEY NOT NULL, parent TEXT NOT NULL, collection_id TEXT NOT NULL,"
            " data BLOB NOT NULL, version INTEGER NOT NULL, ttl_seconds INTEGER) WITHOUT ROWID;"
            "PRAGMA user_version=1; BEGIN";
        if (sqlite3_exec(fresh.db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            return unavailable(u"Cannot write %1"_s.arg(salvagePath), fresh.message());

        Statement read(damaged.db,
                       present
                           ? "SELECT c.path, c.collection_id, d.data, d.version, d.ttl_seconds FROM collections c"
                             " CROSS JOIN documents d ON d.collection = c.id WHERE c.path = ?1 AND d.id = ?2"
                           : "SELECT parent, collection_id, data, version, ttl_seconds FROM documents WHERE path = ?1");
        Statement write(fresh.db,
                        "INSERT INTO documents (path, parent, collection_id, data, version, ttl_seconds)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        if (!read.s || !write.s) return unavailable(u"Cannot salvage %1"_s.arg(filePath), damaged.message());
        for (const QByteArray& path : paths) {
            sqlite3_reset(read.s);
            if (present) {
                const qsizetype slash = path.lastIndexOf('/');
                sqlite3_bind_text(read.s, 1, path.constData(), int(slash), SQLITE_STATIC);
                sqlite3_bind_text(read.s, 2, path.constData() + slash + 1, int(path.size() - slash - 1), SQLITE_STATIC);
            } else {
                sqlite3_bind_text(read.s, 1, path.constData(), int(path.size()), SQLITE_STATIC);
            }
            if (sqlite3_step(read.s) != SQLITE_ROW) {
                ++result.unreadable;
                continue;
            }
            const QByteArrayView data(static_cast<const char*>(sqlite3_column_blob(read.s, 2)),
                                      sqlite3_column_bytes(read.s, 2));
            if (!firestore::decodeDocument(data)) {  // a row read whole but holding a damaged document
                ++result.unreadable;
                continue;
            }
            sqlite3_reset(write.s);
            sqlite3_bind_text(write.s, 1, path.constData(), int(path.size()), SQLITE_STATIC);
            for (int column = 0; column < 5; ++column)
                sqlite3_bind_value(write.s, column + 2, sqlite3_column_value(read.s, column));
            if (sqlite3_step(write.s) != SQLITE_DONE)
                return unavailable(u"Cannot write %1"_s.arg(salvagePath), fresh.message());
            ++result.copied;
        }
        if (sqlite3_exec(fresh.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return unavailable(u"Cannot write %1"_s.arg(salvagePath), fresh.message());
    }
    sqlite3_close_v2(std::exchange(damaged.db, nullptr));

    const QString base = filePath.endsWith(u".sqlite"_s) ? filePath.chopped(7) : filePath;
    result.keptAs = u"%1.damaged-%2.sqlite"_s.arg(base, stamp);
    if (QFile::exists(result.keptAs) || !moveWithLogs(filePath, result.keptAs))
        return unavailable(u"Cannot keep the damaged %1 aside"_s.arg(filePath), result.keptAs);
    if (!QFile::rename(salvagePath, filePath)) {
        moveWithLogs(result.keptAs, filePath);
        return unavailable(u"Cannot put the salvaged copy in place of %1"_s.arg(filePath),
                           u"the damaged file was put back"_s);
    }
    return result;
}

}  // namespace platform
