#include "platform/firestore/local_store.h"

#include "platform/core/sqlite_statement.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/index_key.h"
#include "platform/firestore/query_plan.h"
#include "platform/firestore/resource_path.h"
#include "platform/firestore/value_codec.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLocalStore, "kestrova.firestore.store")

namespace platform::firestore {

namespace {

// 1: documents only. 2: index entries, the meta rows.
constexpr int kSchemaVersion = 2;
// Documents kept decoded after a read or write, weighed by their stored size: enough
// for what screens show at once, whatever the file holds.
constexpr qsizetype kRecentDocumentBytes = 8 * 1024 * 1024;
// What a decoded document costs beyond its stored bytes (shared pointer, map, values).
constexpr qsizetype kDocumentOverhead = 256;
// The log's size once a checkpoint has emptied it: what a few minutes of writes fill.
constexpr qint64 kWalKeptBytes = 4 * 1024 * 1024;
// Scope ids are few (collections × fields); the cache is dropped if a file has many.
constexpr qsizetype kMaxCachedScopes = 100'000;

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Readies a kept statement for its next run, whatever way the caller leaves.
struct Resetting {
    SqlStatement& statement;
    ~Resetting() { statement.reset(); }
};

std::optional<qint64> ttlSeconds(const Document& document) {
    const Value* ttl = document.data.find(u"ttl");
    if (!ttl) return std::nullopt;
    if (auto t = ttl->asTimestamp()) return t->nanoseconds > 0 ? t->seconds + 1 : t->seconds;
    return std::nullopt;
}

QString declaredNames(const std::vector<IndexDefinition>& indexes) {
    QStringList names;
    for (const auto& index : indexes) names.append(index.name());
    names.sort();
    return names.join(u'\n');
}

}  // namespace

enum LocalStore::Kept : int {
    kGet,
    kByParent,
    kByParentDescending,
    kByGroup,
    // The index scans: + 1 when bounded above, + 2 when descending.
    kScan,
    kScanBounded,
    kScanDescending,
    kScanDescendingBounded,
    kUpsert,
    kRemove,
    kFindScope,
    kAddScope,
    kScopesNamed,
    kAddEntry,
    kRemoveEntry,
    kSetMeta,
    kExpired,
    kBegin,
    kCommit,
    kRollback,
    kKeptCount
};

namespace {
// In the order of Kept. In the scans the entries drive the read (CROSS JOIN keeps them
// the outer loop), so rows come in key order and only the documents reached are read.
constexpr const char* kKeptSql[] = {
    "SELECT data, version FROM documents WHERE path = ?1",
    "SELECT path, data, version FROM documents WHERE parent = ?1 ORDER BY path",
    "SELECT path, data, version FROM documents WHERE parent = ?1 ORDER BY path DESC",
    "SELECT path, data, version FROM documents WHERE collection_id = ?1",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.path = ?4 || e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 ORDER BY e.value, e.doc_id",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.path = ?4 || e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 AND e.value < ?3 ORDER BY e.value, e.doc_id",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.path = ?4 || e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 ORDER BY e.value DESC, e.doc_id DESC",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.path = ?4 || e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 AND e.value < ?3"
    " ORDER BY e.value DESC, e.doc_id DESC",
    "INSERT OR REPLACE INTO documents (path, parent, collection_id, data, version, ttl_seconds)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "DELETE FROM documents WHERE path = ?1",
    "SELECT id FROM index_scopes WHERE parent = ?1 AND name = ?2",
    "INSERT INTO index_scopes (parent, name) VALUES (?1, ?2)",
    "SELECT id, parent FROM index_scopes WHERE name = ?1",
    "INSERT OR IGNORE INTO index_entries (scope, value, doc_id) VALUES (?1, ?2, ?3)",
    "DELETE FROM index_entries WHERE scope = ?1 AND value = ?2 AND doc_id = ?3",
    "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)",
    "SELECT path FROM documents WHERE ttl_seconds IS NOT NULL AND ttl_seconds <= ?1",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};
}  // namespace

LocalStore::LocalStore(QString filePath, sqlite3* db, std::vector<IndexDefinition> indexes)
    : filePath_(std::move(filePath)), db_(db), indexes_(std::move(indexes)), recent_(kRecentDocumentBytes) {}

LocalStore::~LocalStore() {
    // Marks the close as clean, so the next open skips the integrity check; a file whose
    // check has not passed yet stays unclean, so the next open checks it again.
    if (!kept_.empty() && !checkPending_) {
        SqlStatement& setMeta = kept(kSetMeta);
        setMeta.bindText(1, u"open"_s);
        setMeta.bindInt64(2, 0);
        if (auto marked = setMeta.run(); !marked)
            qCWarning(lcLocalStore) << "Cannot mark the document database as closed:" << marked.error().message;
    }
    kept_.clear();  // finalised before the connection closes
    sqlite3_close_v2(db_);
}

SqlStatement& LocalStore::kept(Kept which) { return kept_[size_t(which)]; }

Error LocalStore::sqlError(const QString& what) const {
    const int code = sqlite3_errcode(db_);
    const bool corrupt = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    return makeError(corrupt ? codes::kDataLoss : codes::kUnavailable,
                     u"%1 failed in the document database %2: %3"_s.arg(what, filePath_, sqliteMessage(db_)));
}

Error LocalStore::damaged(const QString& detail) const {
    return makeError(codes::kDataLoss, u"The document database %1 is damaged or unreadable: %2"_s.arg(filePath_, detail));
}

bool LocalStore::exec(const char* sql) {
    auto statement = SqlStatement::prepare(db_, sql);
    return statement && statement->run();
}

Expected<std::unique_ptr<LocalStore>> LocalStore::open(const QString& filePath, std::vector<IndexDefinition> indexes) {
    // SQLite would take an empty file for a new database: a file cut to nothing has
    // lost every document, which must not look like a fresh start.
    if (const QFileInfo info(filePath); info.exists() && info.size() <= 1)
        return makeError(codes::kDataLoss,
                         u"The document database %1 is damaged or unreadable: it holds %2 bytes."_s.arg(filePath).arg(info.size()));
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? sqliteMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return makeError(codes::kUnavailable, u"Cannot open the document database %1: %2"_s.arg(filePath, message));
    }
    std::unique_ptr<LocalStore> store(new LocalStore(filePath, db, std::move(indexes)));
    if (auto ready = store->prepare(); !ready) return ready.error();
    return store;
}

Expected<void> LocalStore::prepare() {
    sqlite3_busy_timeout(db_, 5000);

    // Reading the header first tells a foreign or damaged file from a busy one.
    int version = 0;
    {
        auto s = SqlStatement::prepare(db_, "PRAGMA user_version");
        auto row = s ? s->step() : Expected<bool>(s.error());
        if (!row || !*row) return damaged(row ? sqliteMessage(db_) : row.error().message);
        version = int(s->int64(0));
    }
    if (version > kSchemaVersion)
        return makeError(codes::kFailedPrecondition,
                         u"The document database %1 was written by a newer version (format %2)."_s.arg(filePath_).arg(version));

    // A commit is acknowledged only once it is on the disk, so a power cut loses at most
    // the commit under way: FULL syncs the log at every commit. NORMAL with a checkpoint
    // at every tick would leave a parent's edits between ticks unsynced, and a
    // checkpoint syncs twice. Measured (bench/store_durability_bench.cpp, medians, 1k to
    // 1M documents): a tick's write takes 2.8-3.8 ms with FULL, 0.3 ms with NORMAL, and
    // 5.1-9.8 ms with NORMAL and a checkpoint after each commit; a batch of 100 takes
    // 1.4-1.6 times its NORMAL time with FULL.
    // The log is cut back to kWalKeptBytes once a checkpoint has emptied it, so a reader
    // that held it open for a while (the whole-file check) does not leave it large.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec(QByteArray("PRAGMA journal_size_limit=" + QByteArray::number(kWalKeptBytes)).constData()))
        return damaged(sqliteMessage(db_));

    auto metaValue = [&](const QString& key) -> std::optional<qint64> {
        auto s = SqlStatement::prepare(db_, "SELECT value FROM meta WHERE key = ?1");
        if (!s) return std::nullopt;
        s->bindText(1, key);
        const auto row = s->step();
        return row && *row ? std::optional<qint64>(s->int64(0)) : std::nullopt;
    };

    if (version == kSchemaVersion && metaValue(u"check_failed"_s).value_or(0) != 0)
        return damaged(u"an earlier check of the whole file found it damaged"_s);
    // The whole-file check costs time in proportion to the file (seconds for a year of a
    // family), so it runs only when the last program did not close the file (a crash or
    // a power cut), or on upgrade, and then after the first page, on a connection of its
    // own (checkFile). SQLite's log recovery has already made the file consistent; what
    // the first reads need is checked here, so a damaged file is still found at open.
    const bool uncleanlyClosed = version == 1 || (version == kSchemaVersion && metaValue(u"open"_s).value_or(1) != 0);
    if (uncleanlyClosed) {
        checked_ = true;
        checkPending_ = true;
        if (auto readable = checkFirstReads(); !readable) return readable;
    }

    const bool created =
        exec("CREATE TABLE IF NOT EXISTS documents ("
             " path TEXT PRIMARY KEY NOT NULL,"
             " parent TEXT NOT NULL,"
             " collection_id TEXT NOT NULL,"
             " data BLOB NOT NULL,"
             " version INTEGER NOT NULL,"
             " ttl_seconds INTEGER) WITHOUT ROWID") &&
        exec("CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent)") &&
        exec("CREATE INDEX IF NOT EXISTS documents_by_group ON documents(collection_id)") &&
        exec("CREATE INDEX IF NOT EXISTS documents_by_ttl ON documents(ttl_seconds) WHERE ttl_seconds IS NOT NULL") &&
        // One scope per index and collection, so entries carry a small number.
        exec("CREATE TABLE IF NOT EXISTS index_scopes ("
             " id INTEGER PRIMARY KEY,"
             " parent TEXT NOT NULL,"
             " name TEXT NOT NULL,"
             " UNIQUE (parent, name))") &&
        exec("CREATE TABLE IF NOT EXISTS index_entries ("
             " scope INTEGER NOT NULL,"
             " value BLOB NOT NULL,"
             " doc_id TEXT NOT NULL,"
             " PRIMARY KEY (scope, value, doc_id)) WITHOUT ROWID") &&
        exec("CREATE INDEX IF NOT EXISTS index_scopes_by_name ON index_scopes(name)") &&
        exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value)");
    if (!created) return damaged(sqliteMessage(db_));
    if (auto prepared = prepareStatements(); !prepared) return prepared;

    if (version < kSchemaVersion) {
        // A file from before the indexes gets them once; a new file has nothing to index.
        if (!exec("BEGIN IMMEDIATE")) return sqlError(u"Upgrading"_s);
        auto upgraded = [&]() -> Expected<void> {
            if (version == 1) {
                qCInfo(lcLocalStore) << "Indexing the documents of" << filePath_ << "once";
                if (auto done = backfill(indexes_, true); !done) return done;
            }
            qint64 last = 0;
            auto newest = SqlStatement::prepare(db_, "SELECT max(version) FROM documents");
            if (!newest) return sqlError(u"Upgrading"_s);
            const auto row = newest->step();
            if (!row) return sqlError(u"Upgrading"_s);
            if (*row) last = newest->int64(0);
            newest->reset();
            auto meta = SqlStatement::prepare(
                db_, "INSERT OR REPLACE INTO meta (key, value) VALUES ('last_version', ?1), ('indexes', ?2)");
            if (!meta) return sqlError(u"Upgrading"_s);
            meta->bindInt64(1, last);
            meta->bindText(2, declaredNames(indexes_));
            if (!meta->run() || !exec("PRAGMA user_version=2")) return sqlError(u"Upgrading"_s);
            return {};
        }();
        if (!upgraded) {
            exec("ROLLBACK");
            scopes_.clear();
            return upgraded;
        }
        if (!exec("COMMIT")) return sqlError(u"Upgrading"_s);
    } else if (auto synced = syncDeclaredIndexes(); !synced) {
        return synced;
    }

    lastVersion_ = metaValue(u"last_version"_s).value_or(0);
    SqlStatement& setMeta = kept(kSetMeta);
    setMeta.bindText(1, u"open"_s);
    setMeta.bindInt64(2, 1);
    if (!setMeta.run()) return sqlError(u"Opening"_s);
    return {};
}

Expected<void> LocalStore::checkFirstReads() {
    // The schema whole, then the root and first leaf of every table and index: reading
    // them goes through the pages every query starts from.
    std::vector<QByteArray> probes;
    {
        // SQLite's own tables aside; the indexes it makes for UNIQUE are probed too.
        auto schema = SqlStatement::prepare(db_,
                                            "SELECT type, name, tbl_name FROM sqlite_schema WHERE type = 'index'"
                                            " OR (type = 'table' AND name NOT LIKE 'sqlite_%')");
        if (!schema) return damaged(schema.error().message);
        Expected<bool> row = true;
        while ((row = schema->step()) && *row) {
            const QByteArray name = schema->text(1).toUtf8().replace('"', "\"\"");
            const QByteArray table = schema->text(2).toUtf8().replace('"', "\"\"");
            if (schema->text(0) == u"table") {
                probes.push_back("SELECT 1 FROM \"" + name + "\" LIMIT 1");
                continue;
            }
            auto columns = SqlStatement::prepare(db_, "SELECT name FROM pragma_index_info(?1) WHERE seqno = 0");
            if (!columns) return damaged(columns.error().message);
            columns->bindText(1, schema->text(1));
            const auto first = columns->step();
            if (!first) return damaged(first.error().message);
            if (!*first || columns->text(0).isEmpty()) continue;  // an expression index: its table's probe covers it
            const QByteArray column = columns->text(0).toUtf8().replace('"', "\"\"");
            probes.push_back("SELECT 1 FROM \"" + table + "\" INDEXED BY \"" + name + "\" WHERE \"" + column +
                             "\" IS NOT NULL LIMIT 1");
        }
        if (!row) return damaged(row.error().message);
    }
    for (const QByteArray& probe : probes) {
        auto s = SqlStatement::prepare(db_, probe.constData());
        if (!s) {
            // An index the planner cannot take this way (a partial one) is read by the
            // whole-file check; damage shows as an error, not as a missing plan.
            if (sqlite3_errcode(db_) == SQLITE_CORRUPT || sqlite3_errcode(db_) == SQLITE_NOTADB)
                return damaged(s.error().message);
            continue;
        }
        if (const auto row = s->step(); !row) return damaged(row.error().message);
    }
    return {};
}

Expected<void> LocalStore::checkFile(const QString& filePath, const std::atomic<bool>* stop) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(filePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    struct Closing {
        sqlite3* db;
        ~Closing() { sqlite3_close_v2(db); }
    } closing{db};
    if (rc != SQLITE_OK)
        return makeError(codes::kUnavailable,
                         u"Cannot open the document database %1 to check it: %2"_s.arg(
                             filePath, db ? sqliteMessage(db) : QString::fromUtf8(sqlite3_errstr(rc))));
    sqlite3_busy_timeout(db, 5000);
    if (stop)
        sqlite3_progress_handler(
            db, 10'000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(stop));
    // The first faults found, after the line naming the database.
    auto s = SqlStatement::prepare(db, "PRAGMA quick_check(3)");
    auto row = s ? s->step() : Expected<bool>(s.error());
    if (stop && stop->load()) return makeError(codes::kAborted, u"The check of %1 was stopped."_s.arg(filePath));
    const auto damagedFile = [&](const QString& detail) {
        return makeError(codes::kDataLoss,
                         u"The document database %1 is damaged or unreadable: %2"_s.arg(filePath, detail));
    };
    if (!row) {
        const int code = sqlite3_errcode(db);
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
            return makeError(codes::kUnavailable,
                             u"Cannot check the document database %1: %2"_s.arg(filePath, row.error().message));
        return damagedFile(row.error().message);
    }
    QStringList verdict;
    for (; row && *row; row = s->step()) verdict.append(s->text(0));
    if (verdict != QStringList{u"ok"_s})
        return damagedFile(verdict.isEmpty() ? sqliteMessage(db) : verdict.join(u"; "_s));
    return {};
}

void LocalStore::recordCheck(const Expected<void>& verdict) {
    if (verdict) {
        checkPending_ = false;
        return;
    }
    if (verdict.error().code != codes::kDataLoss) return;  // not checked: the next open checks again
    // Written in a page of its own table; if even that fails, the file stays unclean and
    // the next start checks it again.
    SqlStatement& setMeta = kept(kSetMeta);
    setMeta.bindText(1, u"check_failed"_s);
    setMeta.bindInt64(2, 1);
    if (auto marked = setMeta.run(); !marked)
        qCWarning(lcLocalStore) << "Cannot mark the document database as damaged:" << marked.error().message;
}

Expected<void> LocalStore::setCommitSync(CommitSync sync) {
    if (!exec(sync == CommitSync::Synced ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL"))
        return sqlError(u"Setting how commits are synced"_s);
    commitSync_ = sync;
    return {};
}

Expected<void> LocalStore::prepareStatements() {
    static_assert(std::size(kKeptSql) == kKeptCount);
    std::vector<SqlStatement> prepared;
    prepared.reserve(kKeptCount);
    for (const char* sql : kKeptSql) {
        auto statement = SqlStatement::prepare(db_, sql, SqlStatement::Use::Kept);
        if (!statement) return damaged(statement.error().message);
        prepared.push_back(std::move(*statement));
    }
    kept_ = std::move(prepared);
    return {};
}

Expected<void> LocalStore::backfill(const std::vector<IndexDefinition>& only, bool everyIndex) {
    QSet<QString> wanted;
    for (const auto& index : only) wanted.insert(index.name());
    auto s = SqlStatement::prepare(db_, "SELECT path, collection_id, data FROM documents");
    if (!s) return sqlError(u"Indexing"_s);
    Expected<bool> row = true;
    while ((row = s->step()) && *row) {
        const QString collectionId = s->text(1);
        if (!everyIndex && std::none_of(only.begin(), only.end(), [&](const auto& i) { return i.collectionGroup == collectionId; }))
            continue;
        const QString path = s->text(0);
        auto data = decodeDocument(s->blob(2));
        if (!data) continue;  // a damaged document stays unreadable; it has no entries
        auto entries = indexEntries(*data, collectionId, only);
        if (!everyIndex)
            entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const IndexEntry& e) { return !wanted.contains(e.index); }),
                          entries.end());
        if (auto written = writeEntries(path, {}, entries); !written) return written;
    }
    if (!row) return sqlError(u"Indexing"_s);
    return {};
}

Expected<void> LocalStore::syncDeclaredIndexes() {
    QString stored;
    if (auto s = SqlStatement::prepare(db_, "SELECT value FROM meta WHERE key = 'indexes'")) {
        if (const auto row = s->step(); row && *row) stored = s->text(0);
    }
    const QString declared = declaredNames(indexes_);
    if (stored == declared) return {};
    const QStringList storedNames = stored.split(u'\n', Qt::SkipEmptyParts);
    std::vector<IndexDefinition> added;
    for (const auto& index : indexes_)
        if (!storedNames.contains(index.name())) added.push_back(index);

    if (!exec("BEGIN IMMEDIATE")) return sqlError(u"Indexing"_s);
    auto synced = [&]() -> Expected<void> {
        for (const QString& name : storedNames) {
            if (declared.split(u'\n').contains(name)) continue;
            auto drop = SqlStatement::prepare(
                db_, "DELETE FROM index_entries WHERE scope IN (SELECT id FROM index_scopes WHERE name = ?1)");
            if (!drop) return sqlError(u"Dropping an index"_s);
            drop->bindText(1, name);
            if (!drop->run()) return sqlError(u"Dropping an index"_s);
        }
        if (!added.empty()) {
            qCInfo(lcLocalStore) << "Building" << added.size() << "declared indexes in" << filePath_;
            if (auto done = backfill(added, false); !done) return done;
        }
        SqlStatement& setMeta = kept(kSetMeta);
        setMeta.bindText(1, u"indexes"_s);
        setMeta.bindText(2, declared);
        if (!setMeta.run()) return sqlError(u"Indexing"_s);
        return {};
    }();
    if (!synced) {
        exec("ROLLBACK");
        scopes_.clear();
        return synced;
    }
    if (!exec("COMMIT")) return sqlError(u"Indexing"_s);
    return {};
}

DocumentPtr LocalStore::decode(const QString& path, const SqlStatement& statement, int dataColumn, int versionColumn) {
    const qint64 version = statement.int64(versionColumn);
    if (DocumentPtr* cached = recent_.object(path); cached && (*cached)->version == version) return *cached;
    auto data = decodeDocument(statement.blob(dataColumn));
    if (!data) {
        qCWarning(lcLocalStore) << "Damaged document" << path << data.error().message;
        return nullptr;
    }
    auto document = std::make_shared<const Document>(Document{path, std::move(*data), version});
    recent_.insert(path, new DocumentPtr(document), statement.bytes(dataColumn) + kDocumentOverhead);
    return document;
}

Expected<DocumentPtr> LocalStore::get(const QString& path) {
    if (DocumentPtr* cached = recent_.object(path)) return *cached;
    SqlStatement& read = kept(kGet);
    Resetting resetting{read};
    read.bindText(1, path);
    const auto row = read.step();
    if (!row) return sqlError(u"Reading %1"_s.arg(path));
    if (!*row) return DocumentPtr();
    DocumentPtr document = decode(path, read, 0, 1);
    if (!document) return makeError(codes::kDataLoss, u"The stored document %1 is damaged."_s.arg(path));
    return document;
}

Expected<std::optional<qint64>> LocalStore::scopeId(const QString& parent, const QString& index, bool create) {
    const auto key = std::make_pair(parent, index);
    if (auto it = scopes_.constFind(key); it != scopes_.constEnd()) return std::optional<qint64>(*it);
    std::optional<qint64> id;
    {
        SqlStatement& find = kept(kFindScope);
        Resetting resetting{find};
        find.bindText(1, parent);
        find.bindText(2, index);
        const auto row = find.step();
        if (!row) return sqlError(u"Reading an index"_s);
        if (*row) id = find.int64(0);
    }
    if (!id && create) {
        SqlStatement& add = kept(kAddScope);
        add.bindText(1, parent);
        add.bindText(2, index);
        if (!add.run()) return sqlError(u"Creating an index"_s);
        id = sqlite3_last_insert_rowid(db_);
    }
    if (id) {
        if (scopes_.size() > kMaxCachedScopes) scopes_.clear();
        scopes_.insert(key, *id);
    }
    return id;
}

Expected<void> LocalStore::writeEntries(const QString& path, const std::vector<IndexEntry>& removed,
                                        const std::vector<IndexEntry>& added) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString parent = path.left(slash);
    const QString id = path.mid(slash + 1);
    for (const IndexEntry& entry : removed) {
        auto scope = scopeId(parent, entry.index, false);
        if (!scope) return scope.error();
        if (!*scope) continue;
        SqlStatement& remove = kept(kRemoveEntry);
        remove.bindInt64(1, **scope);
        remove.bindBlob(2, entry.value);
        remove.bindText(3, id);
        if (!remove.run()) return sqlError(u"Indexing %1"_s.arg(path));
    }
    for (const IndexEntry& entry : added) {
        auto scope = scopeId(parent, entry.index, true);
        if (!scope) return scope.error();
        SqlStatement& add = kept(kAddEntry);
        add.bindInt64(1, **scope);
        add.bindBlob(2, entry.value);
        add.bindText(3, id);
        if (!add.run()) return sqlError(u"Indexing %1"_s.arg(path));
    }
    return {};
}

Expected<void> LocalStore::commit(const std::vector<Write>& writes) {
    if (writes.empty()) return {};
    if (!kept(kBegin).run()) return sqlError(u"Starting a write"_s);
    auto fail = [&](Error error) {
        (void)kept(kRollback).run();
        scopes_.clear();  // scopes created in the rolled-back transaction are gone
        return error;
    };
    std::vector<qsizetype> sizes;
    sizes.reserve(writes.size());
    for (const Write& write : writes) {
        const QString parent = paths::parentOf(write.path);
        const QString collectionId = paths::lastSegment(parent);
        // The entries the stored document has; a damaged one's are unknown, and its
        // leftover entries only make a query look at a document that does not match.
        std::vector<IndexEntry> before;
        if (auto old = get(write.path); old && *old) before = indexEntries((*old)->data, collectionId, indexes_);
        std::vector<IndexEntry> after;
        if (write.document) after = indexEntries(write.document->data, collectionId, indexes_);
        std::vector<IndexEntry> removed, added;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        if (auto indexed = writeEntries(write.path, removed, added); !indexed) return fail(indexed.error());

        if (write.document) {
            const QByteArray blob = encodeDocument(write.document->data);
            sizes.push_back(blob.size());
            SqlStatement& upsert = kept(kUpsert);
            upsert.bindText(1, write.path);
            upsert.bindText(2, parent);
            upsert.bindText(3, collectionId);
            upsert.bindBlob(4, blob);
            upsert.bindInt64(5, write.document->version);
            if (auto ttl = ttlSeconds(*write.document))
                upsert.bindInt64(6, *ttl);
            else
                upsert.bindNull(6);
            if (!upsert.run()) return fail(sqlError(u"Writing %1"_s.arg(write.path)));
        } else {
            SqlStatement& remove = kept(kRemove);
            remove.bindText(1, write.path);
            if (!remove.run()) return fail(sqlError(u"Deleting %1"_s.arg(write.path)));
            sizes.push_back(0);
        }
    }
    SqlStatement& setMeta = kept(kSetMeta);
    setMeta.bindText(1, u"last_version"_s);
    setMeta.bindInt64(2, lastVersion_);
    if (!setMeta.run()) return fail(sqlError(u"Writing"_s));
    if (!kept(kCommit).run()) return fail(sqlError(u"Committing a write"_s));
    if (commitSync_ == CommitSync::CheckpointEachCommit && !exec("PRAGMA wal_checkpoint(PASSIVE)"))
        return sqlError(u"Checkpointing"_s);
    // Only what reached the disk enters the cache.
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].document)
            recent_.insert(writes[i].path, new DocumentPtr(writes[i].document), sizes[i] + kDocumentOverhead);
        else
            recent_.remove(writes[i].path);
    }
    return {};
}

namespace {

// The documents a collection query's `__name__ ==` or `in` filter names; none when it
// has no such filter.
std::optional<std::vector<QString>> localStoreNamedPaths(const CoreQuery& query) {
    if (query.isCollectionGroup()) return std::nullopt;
    for (const auto& filter : query.filters) {
        if (!filter->field().isDocumentId()) continue;
        std::vector<QString> paths;
        if (filter->op() == Operator::Equal) {
            if (const DocumentPath* named = filter->operand().asReference()) paths.push_back(named->path);
        } else if (filter->op() == Operator::In) {
            for (const Value& value : *filter->operand().asList())
                if (const DocumentPath* named = value.asReference()) paths.push_back(named->path);
        } else {
            continue;
        }
        return paths;
    }
    return std::nullopt;
}

}  // namespace

Expected<std::vector<DocumentPtr>> LocalStore::readNamed(const CoreQuery& query, const std::vector<QString>& paths) {
    const std::vector<OrderBy> orders = query.normalizedOrderBy();
    std::vector<DocumentPtr> found;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (paths::parentOf(path) != query.collectionPath || seen.contains(path)) continue;
        seen.insert(path);
        auto document = get(path);
        // A damaged document is left out, as a scan leaves it out.
        if (!document && document.error().code != codes::kDataLoss) return document.error();
        if (document && *document && query.matches(**document, orders)) found.push_back(std::move(*document));
    }
    return query.run(found);
}

Expected<std::vector<DocumentPtr>> LocalStore::runQuery(const CoreQuery& query) {
    if (auto named = localStoreNamedPaths(query)) return readNamed(query, *named);
    const QueryPlan plan = planQuery(query, indexes_);
    if (!plan.missingIndex.isEmpty() && !reportedMissing_.contains(plan.missingIndex)) {
        reportedMissing_.insert(plan.missingIndex);
        qCInfo(lcLocalStore).noquote() << "No declared index fits a query; it reads more rows than it returns."
                                       << "This index would serve it:" << plan.missingIndex;
    }
    return execute(query, plan);
}

Expected<void> LocalStore::read(const CoreQuery& query, const QueryPlan& plan, const ReadRange& range, ReadState& state) {
    const qint64 limit = plan.ordered && query.limit ? *query.limit : -1;  // only an ordered read stops early
    const bool index = range.scope.has_value();
    QString prefix;
    Kept which;
    if (index)
        which = Kept(kScan + (plan.descending ? 2 : 0) + (plan.upper.isEmpty() ? 0 : 1));
    else if (query.isCollectionGroup())
        which = kByGroup;
    else
        which = plan.descending ? kByParentDescending : kByParent;
    SqlStatement& statement = kept(which);
    Resetting resetting{statement};
    if (index) {
        statement.bindInt64(1, *range.scope);
        statement.bindBlob(2, plan.lower);
        if (!plan.upper.isEmpty()) statement.bindBlob(3, plan.upper);
        prefix = range.collection + u'/';
        statement.bindText(4, prefix);
    } else {
        statement.bindText(1, query.isCollectionGroup() ? query.collectionGroup : range.collection);
    }
    qint64 taken = 0;
    QByteArray edge;  // the key of the row that reached the limit
    Expected<bool> row = true;
    while ((row = statement.step()) && *row) {
        if (limit >= 0 && taken >= limit) {
            // Past the limit, only rows that tie with its edge can still belong before it.
            if (plan.tiesOrdered && edge.size() < kMaxIndexValueBytes) break;
            if (!index || statement.blob(0) != QByteArrayView(edge)) break;
        }
        if (index && statement.bytes(0) >= kMaxIndexValueBytes) state.sawCutKey = true;
        const QString path = index ? prefix + statement.text(1) : statement.text(0);
        DocumentPtr document = index ? decode(path, statement, 2, 3) : decode(path, statement, 1, 2);
        if (!document || !query.matches(*document, state.orders) || state.seen.contains(path)) continue;
        state.seen.insert(path);
        state.found.push_back(std::move(document));
        if (++taken == limit && index) edge = statement.blob(0).toByteArray();
    }
    if (!row) return sqlError(u"Reading documents"_s);
    return {};
}

Expected<std::vector<DocumentPtr>> LocalStore::execute(const CoreQuery& query, const QueryPlan& plan) {
    ReadState state;
    state.orders = query.normalizedOrderBy();
    std::vector<ReadRange> ranges;
    if (plan.source != QueryPlan::Source::Index) {
        ranges.push_back({query.collectionPath, std::nullopt});
    } else if (!query.isCollectionGroup()) {
        auto scope = scopeId(query.collectionPath, plan.index, false);
        if (!scope) return scope.error();
        if (*scope) ranges.push_back({query.collectionPath, **scope});  // none: no document has had the field
    } else {
        // The same index of every collection with the group's id, each read up to the limit.
        SqlStatement& scopes = kept(kScopesNamed);
        Resetting resetting{scopes};
        scopes.bindText(1, plan.index);
        Expected<bool> row = true;
        while ((row = scopes.step()) && *row) {
            QString parent = scopes.text(1);
            if (paths::lastSegment(parent) == query.collectionGroup) ranges.push_back({std::move(parent), scopes.int64(0)});
        }
        if (!row) return sqlError(u"Reading an index"_s);
    }
    for (const ReadRange& range : ranges)
        if (auto done = read(query, plan, range, state); !done) return done.error();

    // Rows read from one range in the query's order already are its result (every one
    // matched); otherwise (several ranges, cut keys, entries a damaged document left
    // behind) the pure query orders and cuts them.
    if (plan.ordered && plan.tiesOrdered && ranges.size() == 1 && !state.sawCutKey) {
        std::vector<DocumentPtr>& found = state.found;
        if (query.limit && query.limitType == LimitType::Last) std::reverse(found.begin(), found.end());
        const bool inOrder = std::is_sorted(found.begin(), found.end(), [&](const DocumentPtr& a, const DocumentPtr& b) {
            return CoreQuery::compare(*a, *b, state.orders) < 0;
        });
        if (inOrder) return std::move(found);
    }
    return query.run(state.found);
}

Expected<std::vector<QString>> LocalStore::expiredPaths(qint64 nowSeconds) {
    SqlStatement& expired = kept(kExpired);
    Resetting resetting{expired};
    expired.bindInt64(1, nowSeconds);
    std::vector<QString> result;
    Expected<bool> row = true;
    while ((row = expired.step()) && *row) result.push_back(expired.text(0));
    if (!row) return sqlError(u"Looking for expired documents"_s);
    return result;
}

void LocalStore::dropCaches() {
    recent_.clear();
    scopes_.clear();
}

}  // namespace platform::firestore
