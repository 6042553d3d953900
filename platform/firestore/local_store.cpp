#include "platform/firestore/local_store.h"

#include "platform/core/file_sync.h"
#include "platform/core/sqlite_statement.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/index_key.h"
#include "platform/firestore/query_plan.h"
#include "platform/firestore/resource_path.h"
#include "platform/firestore/value_codec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLocalStore, "kestrova.firestore.store")

namespace platform::firestore {

namespace {

// 1: documents only. 2: index entries, the meta rows. 3: field indexes only for the
// fields queries use, built in the background (index_states). 4: the same, with the
// fields the program declares built (a file of 3 builds them once, when opened). 5: the
// same tables, documents written with variable-length numbers (value_codec.cpp), which
// a program of 4 could not read: it refuses the file as a newer version's instead.
constexpr int kSchemaVersion = 5;
// Documents kept decoded after a read or write, weighed by their stored size, so that a
// query run again soon finds them decoded. What screens show is held by their listeners
// anyway. Decoded, a document takes three to four times its stored bytes: 2 MB here
// kept some 4 MB decoded that no screen showed after a year's first page (the family's
// accounts, modes and devices, read again and again, fit many times over in 512 KB).
constexpr qsizetype kRecentDocumentBytes = 512 * 1024;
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
    kFindCollection,
    kAddCollection,
    kBegin,
    kCommit,
    kRollback,
    kKeptCount
};

namespace {
// In the order of Kept. In the scans the entries drive the read (CROSS JOIN keeps them
// the outer loop), so rows come in key order and only the documents reached are read.
constexpr const char* kKeptSql[] = {
    "SELECT data, version FROM documents WHERE collection = ?1 AND id = ?2",
    "SELECT id, data, version FROM documents WHERE collection = ?1 ORDER BY id",
    "SELECT id, data, version FROM documents WHERE collection = ?1 ORDER BY id DESC",
    "SELECT c.path, d.id, d.data, d.version FROM collections c CROSS JOIN documents d ON d.collection = c.id"
    " WHERE c.collection_id = ?1",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.collection = ?4 AND d.id = e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 ORDER BY e.value, e.doc_id",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.collection = ?4 AND d.id = e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 AND e.value < ?3"
    " ORDER BY e.value, e.doc_id",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.collection = ?4 AND d.id = e.doc_id WHERE e.scope = ?1 AND e.value >= ?2"
    " ORDER BY e.value DESC, e.doc_id DESC",
    "SELECT e.value, e.doc_id, d.data, d.version FROM index_entries e CROSS JOIN documents d"
    " ON d.collection = ?4 AND d.id = e.doc_id WHERE e.scope = ?1 AND e.value >= ?2 AND e.value < ?3"
    " ORDER BY e.value DESC, e.doc_id DESC",
    "INSERT INTO documents (collection, id, data, version, ttl_seconds) VALUES (?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data, version = excluded.version,"
    " ttl_seconds = excluded.ttl_seconds",
    "DELETE FROM documents WHERE collection = ?1 AND id = ?2",
    "SELECT id FROM index_scopes WHERE parent = ?1 AND name = ?2",
    "INSERT INTO index_scopes (parent, name) VALUES (?1, ?2)",
    "SELECT id, parent FROM index_scopes WHERE name = ?1",
    "INSERT OR IGNORE INTO index_entries (scope, value, doc_id) VALUES (?1, ?2, ?3)",
    "DELETE FROM index_entries WHERE scope = ?1 AND value = ?2 AND doc_id = ?3",
    "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)",
    "SELECT c.path, d.id FROM documents d JOIN collections c ON c.id = d.collection"
    " WHERE d.ttl_seconds IS NOT NULL AND d.ttl_seconds <= ?1",
    "SELECT id FROM collections WHERE path = ?1",
    "INSERT INTO collections (path, collection_id) VALUES (?1, ?2)",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};
}  // namespace

LocalStore::LocalStore(QString filePath, sqlite3* db, std::vector<IndexDefinition> indexes, qint64 buildAtOnceRows)
    : filePath_(std::move(filePath)), db_(db), buildAtOnceRows_(buildAtOnceRows), recent_(kRecentDocumentBytes) {
    for (IndexDefinition& index : indexes) {
        if (index.fields.size() == 1)
            declaredFields_.emplace_back(index.collectionGroup,
                                         FieldIndex{index.fields.front().field, index.contains.has_value()});
        else
            indexes_.push_back(std::move(index));
    }
}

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

Expected<std::unique_ptr<LocalStore>> LocalStore::open(const QString& filePath, std::vector<IndexDefinition> indexes,
                                                       qint64 buildAtOnceRows, const OpenProgress& progress) {
    // SQLite would take an empty file for a new database: a file cut to nothing has
    // lost every document, which must not look like a fresh start.
    if (const QFileInfo info(filePath); info.exists() && info.size() <= 1)
        return makeError(codes::kDataLoss,
                         u"The document database %1 is damaged or unreadable: it holds %2 bytes."_s.arg(filePath).arg(info.size()));
    if (auto converted = convertFormerFile(filePath, indexes, progress); !converted) return converted.error();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? sqliteMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return makeError(codes::kUnavailable, u"Cannot open the document database %1: %2"_s.arg(filePath, message));
    }
    std::unique_ptr<LocalStore> store(new LocalStore(filePath, db, std::move(indexes), buildAtOnceRows));
    store->progress_ = progress;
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
    // The page cache is held for the program's life: 1 MB (256 pages) keeps the inner
    // pages of the indexes a start reads; the rest comes from the system's file cache.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") || !exec("PRAGMA cache_size=-1024") ||
        !exec(QByteArray("PRAGMA journal_size_limit=" + QByteArray::number(kWalKeptBytes)).constData()))
        return damaged(sqliteMessage(db_));

    auto metaValue = [&](const QString& key) -> std::optional<qint64> {
        auto s = SqlStatement::prepare(db_, "SELECT value FROM meta WHERE key = ?1");
        if (!s) return std::nullopt;
        s->bindText(1, key);
        const auto row = s->step();
        return row && *row ? std::optional<qint64>(s->int64(0)) : std::nullopt;
    };

    if (version >= 2 && metaValue(u"check_failed"_s).value_or(0) != 0)
        return damaged(u"an earlier check of the whole file found it damaged"_s);
    // The whole-file check costs time in proportion to the file (seconds for a year of a
    // family), so it runs only when the last program did not close the file (a crash or
    // a power cut), or on upgrade, and then after the first page, on a connection of its
    // own (checkFile). SQLite's log recovery has already made the file consistent; what
    // the first reads need is checked here, so a damaged file is still found at open.
    const bool uncleanlyClosed = version == 1 || (version >= 2 && metaValue(u"open"_s).value_or(1) != 0);
    if (uncleanlyClosed) {
        checked_ = true;
        checkPending_ = true;
        if (auto readable = checkFirstReads(); !readable) return readable;
    }

    // Only a file the conversion left alone (found damaged) is still of a former layout.
    if (version == 1 || version == 2) return damaged(u"it is of a former layout that could not be converted"_s);
    if (auto laid = prepareTables(version); !laid) return laid;
    if (auto prepared = prepareStatements(); !prepared) return prepared;
    // Builds write entries through the kept statements.
    if (auto requested = requestDeclaredFields(); !requested) return requested;
    if (auto built = buildSmallAtOnce(); !built) return built;
    if (version >= 1 && version <= 3)
        if (auto upgraded = buildDeclaredFields(); !upgraded) return upgraded;
    // Its documents are read as they are; the new ones are written in the new form.
    if (version == 4 && !exec("PRAGMA user_version=5")) return sqlError(u"Upgrading"_s);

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
    // The check reads every page once: a page cache of its own beyond a few pages would
    // only stay resident (2 MB by default, for the program's life in the allocator).
    sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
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

// ---- Which indexes the file keeps, and building them --------------------------------------
//
// The file was three times its documents as JSON (bench/firestore_scale_bench.cpp,
// file_per_json: 2.97 at 1M sessions, 4.0 for a year of a family): documents by path
// with two more indexes naming each (1.69), and an index of every field at every depth
// (1.28). The options, from the tables' measured sizes at 1M sessions:
// - compact keys (integer document ids, shorter numbers): entries about a quarter
//   smaller, the file still about 2.6 times;
// - entries only for fields holding scalars a query can name: no change there (every
//   field of a session is a scalar);
// - a field's index made when a query first needs it, built in the background as the
//   hosted service builds one: only the declared indexes and the fields queries use
//   cost space (0.17 at 1M sessions, 0.50 for the year, where the declared indexes
//   are many).
// The store does the last, with documents named by collection number and id in one
// index (1.01): 1.19 at 1M sessions, 1.50 for the year. A query whose field index is
// not built yet reads its collection's documents instead (the same answer, found more
// slowly) and starts the build; a declared index that is not built yet is left to its
// build the same way, so opening never waits for one.
// Over a year of a family that alone kept the first page waiting (17 s, then about 10 s
// at every start): a dozen of the start's queries each read a collection of 80,000 to
// 160,000 documents while their indexes were built a batch at a time. So:
// - the fields the program's queries read by their own index are declared with its
//   composite indexes (platform/backend/document_indexes.cpp, "fieldOverrides"): a new
//   file indexes them from its first document, and the conversion of a file of the
//   former layout keeps their entries, so no start waits for them (a year's first page
//   in 0.20 s after a clean end, 0.23 s after a kill -9; bench/startup_bench.cpp);
// - a new index of a collection id of up to buildAtOnceRows (2,000) documents is built
//   at once, in the job that asks for it (rows_per_ms in bench/firestore_scale_bench.cpp:
//   40 to 70 rows a millisecond on a shared machine, 23 to 36 under a load of 20, so
//   30 to 90 ms; 20,000 rows took 0.3 to 0.9 s, too long for a job to hold the thread);
// - a bigger one's is built in the background: steps follow each other on the store's
//   thread (FirestoreCore), each doing at least kIndexStepFloorMs of work before it
//   gives way to a waiting job, committing without a sync of their own, and a restart
//   goes on from the cursor the last step committed. Until it is built a query on it
//   reads the documents: only a field no declaration names meets that, and the log
//   names it to be declared;
// - a file of format 3 (before the declarations) has the declared fields built when it
//   is opened, once (buildDeclaredFields), and a file of the layouts before is copied
//   into the present one (convertFormerFile); the window shows how far either has come.
// With the fields declared the year's file was still 1.55 times its JSON (541 MB). The
// options measured on it: the declared indexes' entries are 0.52 of the JSON, a third
// of their pages left empty by entries added in time order at many places of the index
// (only a rewrite of the file packs them, and they empty again as the family goes on);
// smaller index keys need every entry rebuilt; documents without a rowid would go back
// to the half-empty pages of id order. The documents themselves were 0.89 of the JSON,
// half of a heartbeat's bytes being 4-byte lengths and 8-byte numbers: stored with
// variable-length numbers (value_codec.cpp, format 4) they are 0.79 of it, and the file
// 1.34 times (470 MB for 350 MB of JSON; sessions at 1M 0.93). A document of an earlier
// file is read as it was and written in the new form when it next changes.

namespace {

// Rows a build or removal step handles between looks at the clock.
constexpr qint64 kIndexStepRows = 256;
// A background step gives way to a waiting job only after this much work, so a build
// goes on while the store's thread is never idle.
constexpr qint64 kIndexStepFloorMs = 5;

}  // namespace

bool LocalStore::hasIndexWork() const {
    if (sweepPending_) return true;
    for (const CollectionIndexes& kept : collectionIndexes_)
        for (const IndexBuild& build : kept.builds)
            if (!build.built) return true;
    return false;
}

const LocalStore::CollectionIndexes& LocalStore::indexesOf(const QString& collectionId) const {
    static const CollectionIndexes none;
    const auto it = collectionIndexes_.constFind(collectionId);
    return it == collectionIndexes_.constEnd() ? none : *it;
}

namespace {

// The present tables, made in a new file and when opening one of the present layout.
bool createPresentTables(sqlite3* db) {
    // Documents are named by their collection's number and their id (a collection's
    // documents are one range of that index); the rows themselves are appended in the
    // order they were made and updated in place, so their pages stay full whatever the
    // ids (kept in id order, random ids left a year's pages half empty).
    static const char* const kTables[] = {
        "CREATE TABLE IF NOT EXISTS collections ("
        " id INTEGER PRIMARY KEY,"
        " path TEXT NOT NULL UNIQUE,"
        " collection_id TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS collections_by_id ON collections(collection_id)",
        "CREATE TABLE IF NOT EXISTS documents ("
        " collection INTEGER NOT NULL,"
        " id TEXT NOT NULL,"
        " data BLOB NOT NULL,"
        " version INTEGER NOT NULL,"
        " ttl_seconds INTEGER,"
        " UNIQUE (collection, id))",
        "CREATE INDEX IF NOT EXISTS documents_by_ttl ON documents(ttl_seconds) WHERE ttl_seconds IS NOT NULL",
        // One scope per index and collection, so entries carry a small number.
        "CREATE TABLE IF NOT EXISTS index_scopes ("
        " id INTEGER PRIMARY KEY,"
        " parent TEXT NOT NULL,"
        " name TEXT NOT NULL,"
        " UNIQUE (parent, name))",
        "CREATE TABLE IF NOT EXISTS index_entries ("
        " scope INTEGER NOT NULL,"
        " value BLOB NOT NULL,"
        " doc_id TEXT NOT NULL,"
        " PRIMARY KEY (scope, value, doc_id)) WITHOUT ROWID",
        "CREATE INDEX IF NOT EXISTS index_scopes_by_name ON index_scopes(name)",
        // Which indexes each collection id keeps, and how far a build has gone.
        "CREATE TABLE IF NOT EXISTS index_states ("
        " collection_id TEXT NOT NULL,"
        " name TEXT NOT NULL,"
        " built INTEGER NOT NULL,"
        " cursor TEXT,"
        " PRIMARY KEY (collection_id, name)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value)",
    };
    for (const char* sql : kTables)
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    return true;
}

// A connection that closes itself.
struct ConvertingDb {
    sqlite3* db = nullptr;
    ~ConvertingDb() { sqlite3_close_v2(db); }
    bool exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

void removeDatabaseFiles(const QString& path) {
    for (const auto& suffix : {u""_s, u"-journal"_s, u"-wal"_s, u"-shm"_s}) QFile::remove(path + suffix);
}

}  // namespace

Expected<void> LocalStore::prepareTables(int version) {
    const bool created = createPresentTables(db_) && (version != 0 || exec("PRAGMA user_version=5"));
    if (!created) return damaged(sqliteMessage(db_));
    if (auto synced = syncDeclaredIndexes(); !synced) return synced;
    return loadIndexStates();
}

// A file of a former layout (1, 2: documents kept by path, named again by two indexes,
// every field indexed) is copied into a new file of the present layout beside it, which
// then takes its name. Converting in place cost 37 to 80 s for a year of a family (1.4
// GB): the copy itself is a third of that; dropping the former tables, committing a log
// of the whole file and compacting it after were the rest. The copy is written without
// a log and synced once; the former file is only read, so a kill or power cut at any
// point leaves it whole, and the next open begins the copy again.
// The program does not serve queries from the former layout meanwhile: that would keep
// its query code alive beside the present one, and send every write to both. The
// conversion happens once, when a newer program first opens an older folder; the
// window says how far it has come (OpenProgress) instead of showing nothing.
Expected<void> LocalStore::convertFormerFile(const QString& filePath, const std::vector<IndexDefinition>& indexes,
                                             const OpenProgress& progress) {
    const QString freshPath = filePath + u".converting"_s;
    // A copy left by a conversion cut short: the former file is whole, so it starts again.
    removeDatabaseFiles(freshPath);
    const auto failed = [&](sqlite3* db, const QString& what) {
        const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
        const QString message = db ? sqliteMessage(db) : QString();
        return makeError(code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? codes::kDataLoss : codes::kUnavailable,
                         u"%1 failed while converting the document database %2: %3"_s.arg(what, filePath, message));
    };
    int version = 0;
    {
        ConvertingDb former;
        if (sqlite3_open_v2(filePath.toUtf8().constData(), &former.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return {};  // opening says why
        // A look at the version must not checkpoint the log when it closes (after a kill
        // that is most of the log, written and synced again before the first page).
        sqlite3_db_config(former.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(former.db, 5000);
        {
            auto s = SqlStatement::prepare(former.db, "PRAGMA user_version");
            const auto row = s ? s->step() : Expected<bool>(s.error());
            if (!row || !*row) return {};  // opening reports the damage
            version = int(s->int64(0));
        }
        if (version != 1 && version != 2) return {};
        if (version == 2) {
            // A file found damaged is reported as such by opening, and offered for salvage.
            auto check = SqlStatement::prepare(former.db, "SELECT value FROM meta WHERE key = 'check_failed'");
            const auto checked = check ? check->step() : Expected<bool>(check.error());
            if (!checked || (*checked && check->int64(0) != 0)) return {};
        }
        // Everything in the main file, and the log emptied: it must not outlive the file.
        if (!former.exec("PRAGMA wal_checkpoint(TRUNCATE)")) return failed(former.db, u"Reading"_s);
    }
    qCInfo(lcLocalStore) << "Converting" << filePath << "to the present layout";
    QElapsedTimer converting;
    converting.start();
    const auto report = [&](int percent) {
        if (progress) progress(percent);
    };
    report(0);

    auto copied = [&]() -> Expected<void> {
        ConvertingDb fresh;
        if (sqlite3_open_v2(freshPath.toUtf8().constData(), &fresh.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return failed(fresh.db, u"Creating"_s);
        ::chmod(freshPath.toUtf8().constData(), 0600);
        if (!fresh.exec("PRAGMA journal_mode=OFF") || !fresh.exec("PRAGMA synchronous=OFF") ||
            !fresh.exec("PRAGMA cache_size=-16384"))
            return failed(fresh.db, u"Creating"_s);
        {
            auto attach = SqlStatement::prepare(fresh.db, "ATTACH DATABASE ?1 AS former");
            if (!attach) return failed(fresh.db, u"Reading"_s);
            attach->bindText(1, filePath);
            if (!attach->run()) return failed(fresh.db, u"Reading"_s);
        }
        if (!createPresentTables(fresh.db) || !fresh.exec("BEGIN") ||
            !fresh.exec("INSERT INTO collections (path, collection_id)"
                        " SELECT DISTINCT parent, collection_id FROM former.documents ORDER BY parent"))
            return failed(fresh.db, u"Copying"_s);

        // Collection by collection (the former index by parent), in id order: the rows
        // go in as the present layout appends them, and the window hears how far it is.
        qint64 total = 0;
        {
            auto count = SqlStatement::prepare(fresh.db, "SELECT count(*) FROM former.documents");
            const auto row = count ? count->step() : Expected<bool>(count.error());
            if (!row || !*row) return failed(fresh.db, u"Reading"_s);
            total = std::max<qint64>(1, count->int64(0));
        }
        auto collections = SqlStatement::prepare(fresh.db, "SELECT id, path FROM collections ORDER BY id");
        auto copy = SqlStatement::prepare(
            fresh.db,
            "INSERT INTO documents (collection, id, data, version, ttl_seconds)"
            " SELECT ?1, substr(path, length(parent) + 2), data, version, ttl_seconds FROM former.documents"
            " WHERE parent = ?2 ORDER BY path");
        if (!collections || !copy) return failed(fresh.db, u"Copying"_s);
        // Documents are most of the work; the index entries kept follow.
        constexpr int kDocumentsShare = 80;
        qint64 done = 0;
        int reported = 0;
        Expected<bool> row = true;
        while ((row = collections->step()) && *row) {
            copy->bindInt64(1, collections->int64(0));
            copy->bindText(2, collections->text(1));
            if (!copy->run()) return failed(fresh.db, u"Copying"_s);
            copy->reset();
            done += sqlite3_changes(fresh.db);
            if (const int percent = int(done * kDocumentsShare / total); percent > reported) report(reported = percent);
        }
        if (!row) return failed(fresh.db, u"Copying"_s);
        collections->reset();

        if (version == 1) {
            auto newest = SqlStatement::prepare(fresh.db,
                                                "INSERT INTO meta (key, value) SELECT 'last_version',"
                                                " coalesce(max(version), 0) FROM documents");
            // Never marked closed: checked after the first page, as a file of that format always was.
            if (!newest || !newest->run() || !fresh.exec("INSERT INTO meta (key, value) VALUES ('open', 1)"))
                return failed(fresh.db, u"Copying"_s);
        } else {
            if (!fresh.exec("INSERT INTO meta (key, value) SELECT key, value FROM former.meta WHERE key <> 'indexes'"))
                return failed(fresh.db, u"Copying"_s);
            // The former layout indexed every field: the entries of the declared indexes
            // it had built, and of the fields the program declares, are kept as built, so
            // the program's queries find their indexes at once; the rest are left behind.
            QSet<QString> declaredBuilt;
            {
                auto s = SqlStatement::prepare(fresh.db, "SELECT value FROM former.meta WHERE key = 'indexes'");
                const auto named = s ? s->step() : Expected<bool>(s.error());
                if (!named) return failed(fresh.db, u"Reading"_s);
                if (*named)
                    for (const QString& name : s->text(0).split(u'\n', Qt::SkipEmptyParts)) declaredBuilt.insert(name);
            }
            QHash<QString, QString> keptComposite;  // name → collection id
            QSet<std::pair<QString, QString>> keptFields;
            for (const IndexDefinition& index : indexes) {
                if (index.fields.size() == 1)
                    keptFields.insert({index.collectionGroup,
                                       FieldIndex{index.fields.front().field, index.contains.has_value()}.name()});
                else if (declaredBuilt.contains(index.name()))
                    keptComposite.insert(index.name(), index.collectionGroup);
            }
            auto state = SqlStatement::prepare(
                fresh.db,
                "INSERT OR IGNORE INTO index_states (collection_id, name, built, cursor) VALUES (?1, ?2, 1, NULL)");
            if (!state) return failed(fresh.db, u"Copying"_s);
            for (auto kept = keptComposite.cbegin(); kept != keptComposite.cend(); ++kept) {
                state->bindText(1, kept.value());
                state->bindText(2, kept.key());
                if (!state->run()) return failed(fresh.db, u"Copying"_s);
            }
            for (const auto& [collectionId, name] : keptFields) {
                state->bindText(1, collectionId);
                state->bindText(2, name);
                if (!state->run()) return failed(fresh.db, u"Copying"_s);
            }
            auto scopes =
                SqlStatement::prepare(fresh.db, "SELECT id, parent, name FROM former.index_scopes ORDER BY id");
            auto keepScope =
                SqlStatement::prepare(fresh.db, "INSERT INTO index_scopes (id, parent, name) VALUES (?1, ?2, ?3)");
            auto copyEntries = SqlStatement::prepare(
                fresh.db,
                "INSERT INTO index_entries (scope, value, doc_id) SELECT scope, value, doc_id FROM former.index_entries"
                " WHERE scope = ?1 ORDER BY value, doc_id");
            if (!scopes || !keepScope || !copyEntries) return failed(fresh.db, u"Copying"_s);
            std::vector<qint64> keptScopes;
            while ((row = scopes->step()) && *row) {
                const QString parent = scopes->text(1);
                const QString name = scopes->text(2);
                if (!keptComposite.contains(name) && !keptFields.contains({paths::lastSegment(parent), name})) continue;
                keepScope->bindInt64(1, scopes->int64(0));
                keepScope->bindText(2, parent);
                keepScope->bindText(3, name);
                if (!keepScope->run()) return failed(fresh.db, u"Copying"_s);
                keptScopes.push_back(scopes->int64(0));
            }
            if (!row) return failed(fresh.db, u"Copying"_s);
            scopes->reset();
            for (size_t i = 0; i < keptScopes.size(); ++i) {
                copyEntries->bindInt64(1, keptScopes[i]);
                if (!copyEntries->run()) return failed(fresh.db, u"Copying"_s);
                copyEntries->reset();
                report(kDocumentsShare + int(qint64(i + 1) * (99 - kDocumentsShare) / qint64(keptScopes.size())));
            }
        }
        if (!fresh.exec("PRAGMA user_version=3") || !fresh.exec("COMMIT") || !fresh.exec("DETACH DATABASE former"))
            return failed(fresh.db, u"Copying"_s);
        return {};
    }();
    if (copied) {
        // The copy on the disk before it takes the name; the former log gone before that,
        // as it would otherwise be read into the new file.
        QFile written(freshPath);
        if (!written.open(QIODevice::ReadWrite))
            copied = makeError(codes::kUnavailable, u"Cannot sync %1: %2"_s.arg(freshPath, written.errorString()));
        else if (auto synced = FileSync::system().syncFile(written.handle(), freshPath); !synced)
            copied = synced.error();
    }
    const QString folder = QFileInfo(filePath).absolutePath();
    if (copied) {
        for (const auto& suffix : {u"-wal"_s, u"-shm"_s})
            if (QFile::exists(filePath + suffix) && !QFile::remove(filePath + suffix))
                copied = makeError(codes::kUnavailable, u"Cannot remove %1"_s.arg(filePath + suffix));
    }
    if (copied)
        if (auto synced = FileSync::system().syncFolder(folder); !synced) copied = synced.error();
    if (copied && ::rename(freshPath.toUtf8().constData(), filePath.toUtf8().constData()) != 0)
        copied = makeError(codes::kUnavailable, u"Cannot put the converted %1 in place: %2"_s.arg(
                                                    filePath, QString::fromLocal8Bit(std::strerror(errno))));
    if (copied)
        if (auto synced = FileSync::system().syncFolder(folder); !synced) copied = synced.error();
    if (!copied) {
        removeDatabaseFiles(freshPath);
        return copied;
    }
    report(100);
    qCInfo(lcLocalStore) << "Converted" << filePath << "in" << converting.elapsed() << "ms";
    return {};
}

Expected<void> LocalStore::dropIndex(const QString& name) {
    // The scopes are renamed, not deleted, until their entries are gone: a new scope
    // never takes the number of one whose entries are still there.
    auto drop = SqlStatement::prepare(db_, "UPDATE index_scopes SET name = '-' || id WHERE name = ?1");
    if (!drop) return sqlError(u"Dropping an index"_s);
    drop->bindText(1, name);
    if (!drop->run()) return sqlError(u"Dropping an index"_s);
    scopes_.clear();
    sweepPending_ = true;
    return {};
}

Expected<qint64> LocalStore::groupSize(const QString& collectionId, qint64 limit) {
    auto count = SqlStatement::prepare(db_,
                                       "SELECT count(*) FROM (SELECT 1 FROM collections c CROSS JOIN documents d"
                                       " ON d.collection = c.id WHERE c.collection_id = ?1 LIMIT ?2)");
    if (!count) return sqlError(u"Indexing"_s);
    count->bindText(1, collectionId);
    count->bindInt64(2, limit);
    const auto row = count->step();
    if (!row || !*row) return sqlError(u"Indexing"_s);
    return count->int64(0);
}

Expected<void> LocalStore::addIndexState(const QString& collectionId, const QString& name) {
    // In a collection without documents the index is complete at once.
    const auto size = groupSize(collectionId, 1);
    if (!size) return size.error();
    auto add = SqlStatement::prepare(
        db_, "INSERT OR REPLACE INTO index_states (collection_id, name, built, cursor) VALUES (?1, ?2, ?3, NULL)");
    if (!add) return sqlError(u"Indexing"_s);
    add->bindText(1, collectionId);
    add->bindText(2, name);
    add->bindInt64(3, *size == 0 ? 1 : 0);
    if (!add->run()) return sqlError(u"Indexing"_s);
    return {};
}

Expected<void> LocalStore::requestDeclaredFields() {
    for (const auto& [collectionId, field] : declaredFields_)
        if (auto requested = requestFieldIndex(collectionId, field.name()); !requested) return requested;
    return {};
}

Expected<void> LocalStore::buildDeclaredFields() {
    // A file written before the program declared its fields (or before they were built,
    // 3) lacks indexes its queries need: read instead, each of those queries read a
    // whole collection, again at every change, and kept the first page waiting while the
    // background builds starved (about 15 s at each start over a year). They are built
    // now, once, as the conversion of a former layout is; each step commits, so a start
    // cut short goes on from there.
    const auto slice = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid()) timer->start();
        if (timer->elapsed() < 250) return false;
        timer->restart();
        return true;
    };
    QElapsedTimer building;
    building.start();
    if (progress_) progress_(0);
    for (size_t i = 0; i < declaredFields_.size(); ++i) {
        const auto& [collectionId, field] = declaredFields_[i];
        if (progress_) progress_(int(i * 100 / declaredFields_.size()));
        const QString name = field.name();
        while (true) {
            const auto build = indexesOf(collectionId).builds.constFind(name);
            if (build == indexesOf(collectionId).builds.constEnd() || build->built) break;
            if (auto stepped = buildStep(collectionId, name, slice); !stepped) return stepped;
        }
    }
    if (!exec("PRAGMA user_version=5")) return sqlError(u"Upgrading"_s);
    if (progress_) progress_(100);
    qCInfo(lcLocalStore) << "Built the declared field indexes of" << filePath_ << "in" << building.elapsed() << "ms";
    return {};
}

Expected<void> LocalStore::buildSmallAtOnce(const QString& onlyCollectionId) {
    const auto never = [] { return false; };
    for (auto held = collectionIndexes_.begin(); held != collectionIndexes_.end(); ++held) {
        if (!onlyCollectionId.isEmpty() && held.key() != onlyCollectionId) continue;
        QStringList unbuilt;
        for (auto build = held->builds.cbegin(); build != held->builds.cend(); ++build)
            if (!build->built) unbuilt.append(build.key());
        if (unbuilt.isEmpty()) continue;
        const auto size = groupSize(held.key(), buildAtOnceRows_ + 1);
        if (!size) return size.error();
        if (*size > buildAtOnceRows_) {
            qCInfo(lcLocalStore).noquote() << "Building the indexes" << unbuilt.join(u", "_s) << "of" << held.key()
                                           << "in the background";
            continue;
        }
        for (const QString& name : unbuilt)
            if (auto built = buildStep(held.key(), name, never); !built) return built;
    }
    return {};
}

Expected<void> LocalStore::syncDeclaredIndexes() {
    QSet<QString> stored;
    {
        auto s = SqlStatement::prepare(db_, "SELECT name FROM index_states WHERE name >= '#' AND name < '$'");
        if (!s) return sqlError(u"Indexing"_s);
        Expected<bool> row = true;
        while ((row = s->step()) && *row) stored.insert(s->text(0));
        if (!row) return sqlError(u"Indexing"_s);
    }
    QSet<QString> declared;
    for (const auto& index : indexes_) declared.insert(index.name());
    if (stored == declared) return {};

    if (!exec("BEGIN IMMEDIATE")) return sqlError(u"Indexing"_s);
    auto synced = [&]() -> Expected<void> {
        for (const QString& name : stored) {
            if (declared.contains(name)) continue;
            auto forget = SqlStatement::prepare(db_, "DELETE FROM index_states WHERE name = ?1");
            if (!forget) return sqlError(u"Dropping an index"_s);
            forget->bindText(1, name);
            if (!forget->run()) return sqlError(u"Dropping an index"_s);
            if (auto dropped = dropIndex(name); !dropped) return dropped;
        }
        for (const auto& index : indexes_)
            if (!stored.contains(index.name()))
                if (auto added = addIndexState(index.collectionGroup, index.name()); !added) return added;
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

Expected<void> LocalStore::loadIndexStates() {
    collectionIndexes_.clear();
    auto s = SqlStatement::prepare(db_, "SELECT collection_id, name, built, cursor FROM index_states");
    if (!s) return sqlError(u"Reading the indexes"_s);
    Expected<bool> row = true;
    while ((row = s->step()) && *row) {
        const QString name = s->text(1);
        CollectionIndexes& held = collectionIndexes_[s->text(0)];
        if (name.startsWith(u'#')) {
            const auto declared = std::find_if(indexes_.begin(), indexes_.end(),
                                               [&](const IndexDefinition& d) { return d.name() == name; });
            if (declared == indexes_.end()) continue;
            held.definitions.push_back(*declared);
        } else if (auto field = FieldIndex::fromName(name)) {
            held.fields.push_back(std::move(*field));
        } else {
            continue;
        }
        held.builds.insert(name, IndexBuild{s->int64(2) != 0, s->text(3)});
    }
    if (!row) return sqlError(u"Reading the indexes"_s);
    auto dropped = SqlStatement::prepare(db_, "SELECT 1 FROM index_scopes WHERE name >= '-' AND name < '.' LIMIT 1");
    if (!dropped) return sqlError(u"Reading the indexes"_s);
    const auto any = dropped->step();
    if (!any) return sqlError(u"Reading the indexes"_s);
    sweepPending_ = *any;
    return {};
}

Expected<void> LocalStore::requestFieldIndex(const QString& collectionId, const QString& name) {
    if (indexesOf(collectionId).builds.contains(name)) return {};
    auto field = FieldIndex::fromName(name);
    if (!field) return {};
    if (auto added = addIndexState(collectionId, name); !added) return added;
    CollectionIndexes& held = collectionIndexes_[collectionId];
    held.fields.push_back(std::move(*field));
    // Read back: an empty collection's index is built at once.
    auto s = SqlStatement::prepare(db_, "SELECT built FROM index_states WHERE collection_id = ?1 AND name = ?2");
    if (!s) return sqlError(u"Indexing"_s);
    s->bindText(1, collectionId);
    s->bindText(2, name);
    const auto row = s->step();
    if (!row) return sqlError(u"Indexing"_s);
    held.builds.insert(name, IndexBuild{*row && s->int64(0) != 0, QString()});
    if (!declaredFields_.empty() || !indexes_.empty()) {
        // A field no declaration names: said once, so it can be declared.
        const bool declared = std::any_of(declaredFields_.begin(), declaredFields_.end(), [&](const auto& kept) {
            return kept.first == collectionId && kept.second.name() == name;
        });
        if (!declared)
            qCInfo(lcLocalStore).noquote() << "A query needs the field index" << name << "of" << collectionId
                                           << "that is not declared; it is made now";
    }
    return {};
}

Expected<bool> LocalStore::indexStep(std::chrono::milliseconds budget, const std::function<bool()>& yield) {
    // A step takes about this long, or ends early when a job is waiting, so a query
    // waits at most one batch of rows for it.
    QElapsedTimer timer;
    timer.start();
    const auto over = [&] {
        const qint64 spent = timer.elapsed();
        return spent >= budget.count() || (spent >= kIndexStepFloorMs && yield && yield());
    };
    for (auto held = collectionIndexes_.begin(); held != collectionIndexes_.end(); ++held)
        for (auto build = held->builds.begin(); build != held->builds.end(); ++build)
            if (!build->built) {
                if (auto stepped = buildStep(held.key(), build.key(), over); !stepped) return stepped.error();
                return hasIndexWork();
            }
    if (sweepPending_)
        if (auto swept = sweepStep(over); !swept) return swept.error();
    return hasIndexWork();
}

Expected<void> LocalStore::finishIndexWork() {
    // Longer steps: nothing waits between them.
    while (hasIndexWork())
        if (auto more = indexStep(std::chrono::milliseconds(500)); !more) return more.error();
    return {};
}

Expected<void> LocalStore::buildStep(const QString& collectionId, const QString& name,
                                     const std::function<bool()>& over) {
    CollectionIndexes& held = collectionIndexes_[collectionId];
    IndexBuild& build = held.builds[name];
    std::vector<FieldIndex> fields;
    std::vector<IndexDefinition> definitions;
    for (const FieldIndex& field : held.fields)
        if (field.name() == name) fields.push_back(field);
    for (const IndexDefinition& definition : held.definitions)
        if (definition.name() == name) definitions.push_back(definition);
    // The group's collections in the order of their numbers, each one's documents by id;
    // the cursor is the number and the id last indexed.
    auto listed = SqlStatement::prepare(
        db_, "SELECT id, path FROM collections WHERE collection_id = ?1 AND id >= ?2 ORDER BY id");
    auto select = SqlStatement::prepare(
        db_, "SELECT id, data FROM documents WHERE collection = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
    if (!listed || !select) return sqlError(u"Indexing"_s);
    qint64 number = build.cursor.section(u'/', 0, 0).toLongLong();
    QString lastId = build.cursor.section(u'/', 1);
    std::vector<std::pair<qint64, QString>> collections;
    {
        listed->bindText(1, collectionId);
        listed->bindInt64(2, number);
        Expected<bool> row = true;
        while ((row = listed->step()) && *row) collections.emplace_back(listed->int64(0), listed->text(1));
        if (!row) return sqlError(u"Indexing"_s);
    }

    // A build's commits are not synced: a power cut loses only the progress since the
    // last synced commit (the entries and the cursor go together), and a build syncing
    // every step took a year's builds a sync per batch.
    struct SyncedAgain {
        LocalStore& store;
        ~SyncedAgain() {
            if (store.commitSync_ == CommitSync::Synced) store.exec("PRAGMA synchronous=FULL");
        }
    } syncedAgain{*this};
    if (!exec("PRAGMA synchronous=NORMAL") || !exec("BEGIN IMMEDIATE")) return sqlError(u"Indexing"_s);
    bool finished = true;
    bool worked = false;  // a step indexes at least one batch, whatever its budget
    auto stepped = [&]() -> Expected<void> {
        for (const auto& [collection, path] : collections) {
            if (collection != number) {
                if (worked && over()) {
                    finished = false;
                    lastId.clear();
                    number = collection;
                    break;
                }
                number = collection;
                lastId.clear();
            }
            qint64 rows = kIndexStepRows;
            while (rows == kIndexStepRows) {
                select->bindInt64(1, collection);
                select->bindText(2, lastId.isNull() ? u""_s : lastId);
                select->bindInt64(3, kIndexStepRows);
                rows = 0;
                Expected<bool> row = true;
                while ((row = select->step()) && *row) {
                    ++rows;
                    lastId = select->text(0);
                    auto data = decodeDocument(select->blob(1));
                    if (!data) continue;  // a damaged document stays unreadable; it has no entries
                    if (auto written = writeEntries(path + u'/' + lastId, {},
                                                    indexEntries(*data, collectionId, fields, definitions));
                        !written)
                        return written;
                }
                if (!row) return sqlError(u"Indexing"_s);
                select->reset();
                worked = true;
                if (rows == kIndexStepRows && over()) {
                    finished = false;
                    break;
                }
            }
            if (!finished) break;
        }
        const QString cursor = u"%1/%2"_s.arg(number).arg(lastId);
        auto save = SqlStatement::prepare(
            db_, "UPDATE index_states SET built = ?3, cursor = ?4 WHERE collection_id = ?1 AND name = ?2");
        if (!save) return sqlError(u"Indexing"_s);
        save->bindText(1, collectionId);
        save->bindText(2, name);
        save->bindInt64(3, finished ? 1 : 0);
        if (finished)
            save->bindNull(4);
        else
            save->bindText(4, cursor);
        if (!save->run()) return sqlError(u"Indexing"_s);
        return {};
    }();
    if (!stepped) {
        exec("ROLLBACK");
        scopes_.clear();
        return stepped;
    }
    if (!exec("COMMIT")) return sqlError(u"Indexing"_s);
    build.built = finished;
    build.cursor = finished ? QString() : u"%1/%2"_s.arg(number).arg(lastId);
    if (finished) qCInfo(lcLocalStore).noquote() << "Built the index" << name << "of" << collectionId;
    return {};
}

Expected<void> LocalStore::sweepStep(const std::function<bool()>& over) {
    qint64 scope = 0;
    {
        auto dropped =
            SqlStatement::prepare(db_, "SELECT id FROM index_scopes WHERE name >= '-' AND name < '.' LIMIT 1");
        if (!dropped) return sqlError(u"Dropping an index"_s);
        const auto row = dropped->step();
        if (!row) return sqlError(u"Dropping an index"_s);
        if (!*row) {
            sweepPending_ = false;
            return {};
        }
        scope = dropped->int64(0);
    }
    auto keys = SqlStatement::prepare(db_, "SELECT value, doc_id FROM index_entries WHERE scope = ?1 LIMIT ?2");
    if (!keys) return sqlError(u"Dropping an index"_s);
    if (!exec("BEGIN IMMEDIATE")) return sqlError(u"Dropping an index"_s);
    auto swept = [&]() -> Expected<void> {
        do {
            std::vector<std::pair<QByteArray, QString>> batch;
            keys->bindInt64(1, scope);
            keys->bindInt64(2, kIndexStepRows);
            Expected<bool> row = true;
            while ((row = keys->step()) && *row) batch.emplace_back(keys->blob(0).toByteArray(), keys->text(1));
            if (!row) return sqlError(u"Dropping an index"_s);
            keys->reset();
            if (batch.empty()) {
                auto forget = SqlStatement::prepare(db_, "DELETE FROM index_scopes WHERE id = ?1");
                if (!forget) return sqlError(u"Dropping an index"_s);
                forget->bindInt64(1, scope);
                if (!forget->run()) return sqlError(u"Dropping an index"_s);
                return {};
            }
            SqlStatement& remove = kept(kRemoveEntry);
            for (const auto& [value, id] : batch) {
                remove.bindInt64(1, scope);
                remove.bindBlob(2, value);
                remove.bindText(3, id);
                if (!remove.run()) return sqlError(u"Dropping an index"_s);
            }
        } while (!over());
        return {};
    }();
    if (!swept) {
        exec("ROLLBACK");
        return swept;
    }
    if (!exec("COMMIT")) return sqlError(u"Dropping an index"_s);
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
    const qsizetype slash = path.lastIndexOf(u'/');
    auto collection = collectionNumber(path.left(slash), false);
    if (!collection) return collection.error();
    if (!*collection) return DocumentPtr();
    SqlStatement& read = kept(kGet);
    Resetting resetting{read};
    read.bindInt64(1, **collection);
    read.bindText(2, path.mid(slash + 1));
    const auto row = read.step();
    if (!row) return sqlError(u"Reading %1"_s.arg(path));
    if (!*row) return DocumentPtr();
    DocumentPtr document = decode(path, read, 0, 1);
    if (!document) return makeError(codes::kDataLoss, u"The stored document %1 is damaged."_s.arg(path));
    return document;
}

Expected<void> LocalStore::forEachDocument(const std::function<Expected<void>(const DocumentPtr&)>& visit) {
    auto read = SqlStatement::prepare(db_,
                                      "SELECT c.path, d.id, d.data, d.version FROM documents d"
                                      " JOIN collections c ON c.id = d.collection ORDER BY c.path, d.id");
    if (!read) return read.error();
    for (;;) {
        const auto row = read->step();
        if (!row) return sqlError(u"Reading the documents"_s);
        if (!*row) return {};
        const QString path = read->text(0) + u'/' + read->text(1);
        DocumentPtr document = decode(path, *read, 2, 3);
        if (!document) return makeError(codes::kDataLoss, u"The stored document %1 is damaged."_s.arg(path));
        if (auto visited = visit(document); !visited) return visited;
    }
}

Expected<std::optional<qint64>> LocalStore::collectionNumber(const QString& path, bool create) {
    if (auto it = collections_.constFind(path); it != collections_.constEnd()) return std::optional<qint64>(*it);
    std::optional<qint64> number;
    {
        SqlStatement& find = kept(kFindCollection);
        Resetting resetting{find};
        find.bindText(1, path);
        const auto row = find.step();
        if (!row) return sqlError(u"Reading %1"_s.arg(path));
        if (*row) number = find.int64(0);
    }
    if (!number && create) {
        SqlStatement& add = kept(kAddCollection);
        add.bindText(1, path);
        add.bindText(2, paths::lastSegment(path));
        if (!add.run()) return sqlError(u"Writing %1"_s.arg(path));
        number = sqlite3_last_insert_rowid(db_);
    }
    if (number) {
        if (collections_.size() > kMaxCachedScopes) collections_.clear();
        collections_.insert(path, *number);
    }
    return number;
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
        scopes_.clear();  // scopes and collections created in the rolled-back transaction are gone
        collections_.clear();
        return error;
    };
    std::vector<qsizetype> sizes;
    sizes.reserve(writes.size());
    for (const Write& write : writes) {
        const QString parent = paths::parentOf(write.path);
        const QString collectionId = paths::lastSegment(parent);
        // The entries the stored document has; a damaged one's are unknown, and its
        // leftover entries only make a query look at a document that does not match.
        const CollectionIndexes& held = indexesOf(collectionId);
        std::vector<IndexEntry> before;
        if (auto old = get(write.path); old && *old)
            before = indexEntries((*old)->data, collectionId, held.fields, held.definitions);
        std::vector<IndexEntry> after;
        if (write.document) after = indexEntries(write.document->data, collectionId, held.fields, held.definitions);
        std::vector<IndexEntry> removed, added;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        if (auto indexed = writeEntries(write.path, removed, added); !indexed) return fail(indexed.error());

        const QString id = paths::lastSegment(write.path);
        auto collection = collectionNumber(parent, bool(write.document));
        if (!collection) return fail(collection.error());
        if (write.document) {
            const QByteArray blob = encodeDocument(write.document->data);
            sizes.push_back(blob.size());
            SqlStatement& upsert = kept(kUpsert);
            upsert.bindInt64(1, **collection);
            upsert.bindText(2, id);
            upsert.bindBlob(3, blob);
            upsert.bindInt64(4, write.document->version);
            if (auto ttl = ttlSeconds(*write.document))
                upsert.bindInt64(5, *ttl);
            else
                upsert.bindNull(5);
            if (!upsert.run()) return fail(sqlError(u"Writing %1"_s.arg(write.path)));
        } else {
            if (*collection) {
                SqlStatement& remove = kept(kRemove);
                remove.bindInt64(1, **collection);
                remove.bindText(2, id);
                if (!remove.run()) return fail(sqlError(u"Deleting %1"_s.arg(write.path)));
            }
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
    if (auto named = namedPaths(query)) return readNamed(query, *named);
    const QString collectionId =
        query.isCollectionGroup() ? query.collectionGroup : paths::lastSegment(query.collectionPath);
    const auto planned = [&] {
        const CollectionIndexes& held = indexesOf(collectionId);
        return planQuery(query, indexes_, [&](const QString& name) {
            const auto build = held.builds.constFind(name);
            return build != held.builds.constEnd() && build->built;
        });
    };
    QueryPlan chosen = planned();
    if (!chosen.unbuilt.isEmpty() && !indexesOf(collectionId).builds.contains(chosen.unbuilt)) {
        // A small collection's index is built now and serves this query; a big one's is
        // built in the background while the query reads the documents.
        auto started = requestFieldIndex(collectionId, chosen.unbuilt);
        if (started) started = buildSmallAtOnce(collectionId);
        if (!started)
            qCWarning(lcLocalStore) << "Cannot start building an index:" << started.error().message;
        else
            chosen = planned();
    }
    const QueryPlan& plan = chosen;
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
    if (query.isCollectionGroup() && !index) {
        statement.bindText(1, query.collectionGroup);
    } else {
        auto collection = collectionNumber(range.collection, false);
        if (!collection) return collection.error();
        if (!*collection) return {};  // no document was ever written there
        prefix = range.collection + u'/';
        if (index) {
            statement.bindInt64(1, *range.scope);
            statement.bindBlob(2, plan.lower);
            if (!plan.upper.isEmpty()) statement.bindBlob(3, plan.upper);
            statement.bindInt64(4, **collection);
        } else {
            statement.bindInt64(1, **collection);
        }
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
        // Index rows and a group's rows carry the id second, a collection's rows first.
        const bool idSecond = index || query.isCollectionGroup();
        const QString path =
            idSecond ? (index ? prefix : statement.text(0) + u'/') + statement.text(1) : prefix + statement.text(0);
        DocumentPtr document = idSecond ? decode(path, statement, 2, 3) : decode(path, statement, 1, 2);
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

Expected<std::vector<QString>> LocalStore::collectionsUnder(const QString& documentPath) {
    // A range over the paths that begin with the document's and a slash ('0' follows '/').
    auto below = SqlStatement::prepare(db_, "SELECT path FROM collections WHERE path > ?1 AND path < ?2 ORDER BY path");
    if (!below) return sqlError(u"Listing collections"_s);
    below->bindText(1, QString(documentPath + u'/'));
    below->bindText(2, QString(documentPath + u'0'));
    std::vector<QString> result;
    Expected<bool> row = true;
    while ((row = below->step()) && *row) result.push_back(below->text(0));
    if (!row) return sqlError(u"Listing collections"_s);
    return result;
}

Expected<std::vector<QString>> LocalStore::expiredPaths(qint64 nowSeconds) {
    SqlStatement& expired = kept(kExpired);
    Resetting resetting{expired};
    expired.bindInt64(1, nowSeconds);
    std::vector<QString> result;
    Expected<bool> row = true;
    while ((row = expired.step()) && *row) result.push_back(expired.text(0) + u'/' + expired.text(1));
    if (!row) return sqlError(u"Looking for expired documents"_s);
    return result;
}

void LocalStore::dropCaches() {
    recent_.clear();
    scopes_.clear();
    collections_.clear();
}

}  // namespace platform::firestore
