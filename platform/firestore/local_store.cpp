#include "platform/firestore/local_store.h"

#include "platform/firestore/firestore_error.h"
#include "platform/firestore/resource_path.h"
#include "platform/firestore/value_codec.h"

#include <QLoggingCategory>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLocalStore, "kestrova.firestore.store")

namespace platform::firestore {

namespace {

constexpr int kSchemaVersion = 1;

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* statement, int column) {
    const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    const int bytes = sqlite3_column_bytes16(statement, column);
    return QString::fromUtf16(data, bytes / 2);
}

// The resetter of a cached statement, whatever way the caller leaves.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

std::optional<qint64> ttlSeconds(const Document& document) {
    const Value* ttl = document.data.find(u"ttl");
    if (!ttl) return std::nullopt;
    if (auto t = ttl->asTimestamp()) return t->nanoseconds > 0 ? t->seconds + 1 : t->seconds;
    return std::nullopt;
}

}  // namespace

LocalStore::LocalStore(QString filePath, sqlite3* db) : filePath_(std::move(filePath)), db_(db) {}

LocalStore::~LocalStore() {
    for (sqlite3_stmt* s : {get_, byParent_, byGroup_, upsert_, remove_, expired_, begin_, commit_, rollback_})
        sqlite3_finalize(s);
    sqlite3_close_v2(db_);
}

Error LocalStore::sqlError(const QString& what) const {
    const int code = sqlite3_errcode(db_);
    const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    return makeError(damaged ? codes::kDataLoss : codes::kUnavailable,
                     u"%1 failed in the document database %2: %3"_s.arg(what, filePath_, sqliteMessage(db_)));
}

Expected<std::unique_ptr<LocalStore>> LocalStore::open(const QString& filePath) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? sqliteMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return makeError(codes::kUnavailable, u"Cannot open the document database %1: %2"_s.arg(filePath, message));
    }
    std::unique_ptr<LocalStore> store(new LocalStore(filePath, db));
    if (auto ready = store->prepare(); !ready) return ready.error();
    return store;
}

Expected<void> LocalStore::prepare() {
    auto exec = [&](const char* sql) -> bool { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    auto damaged = [&](const QString& detail) {
        return makeError(codes::kDataLoss,
                         u"The document database %1 is damaged or unreadable: %2"_s.arg(filePath_, detail));
    };
    sqlite3_busy_timeout(db_, 5000);

    // Reading the header first tells a foreign or damaged file from a busy one.
    int version = 0;
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW) {
            const QString message = sqliteMessage(db_);
            sqlite3_finalize(s);
            return damaged(message);
        }
        version = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    if (version > kSchemaVersion)
        return makeError(codes::kFailedPrecondition,
                         u"The document database %1 was written by a newer version (format %2)."_s.arg(filePath_).arg(version));

    // In WAL mode with NORMAL syncing a commit is in the log before it returns, so a
    // crash of the program loses nothing acknowledged; only a power cut may lose the
    // last commits (never the file's consistency). FULL would fsync on every write and
    // stall the UI thread for milliseconds each time.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")) return damaged(sqliteMessage(db_));
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &s, nullptr);
        const bool ok = s && sqlite3_step(s) == SQLITE_ROW &&
                        QLatin1StringView(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok"_L1;
        const QString message = ok ? QString() : (s && sqlite3_column_text(s, 0)
                                                      ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                                                      : sqliteMessage(db_));
        sqlite3_finalize(s);
        if (!ok) return damaged(message);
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
        exec("PRAGMA user_version=1");
    if (!created) return damaged(sqliteMessage(db_));

    auto prepareOne = [&](const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
    };
    const bool prepared =
        prepareOne("SELECT path, data, version FROM documents WHERE path = ?1", &get_) &&
        prepareOne("SELECT path, data, version FROM documents WHERE parent = ?1", &byParent_) &&
        prepareOne("SELECT path, data, version FROM documents WHERE collection_id = ?1", &byGroup_) &&
        prepareOne("INSERT OR REPLACE INTO documents (path, parent, collection_id, data, version, ttl_seconds)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                   &upsert_) &&
        prepareOne("DELETE FROM documents WHERE path = ?1", &remove_) &&
        prepareOne("SELECT path FROM documents WHERE ttl_seconds IS NOT NULL AND ttl_seconds <= ?1", &expired_) &&
        prepareOne("BEGIN IMMEDIATE", &begin_) && prepareOne("COMMIT", &commit_) && prepareOne("ROLLBACK", &rollback_);
    if (!prepared) return damaged(sqliteMessage(db_));

    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT max(version) FROM documents", -1, &s, nullptr) != SQLITE_OK ||
        sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_finalize(s);
        return damaged(sqliteMessage(db_));
    }
    lastVersion_ = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return {};
}

Expected<DocumentPtr> LocalStore::readRow(sqlite3_stmt* statement) {
    auto document = std::make_shared<Document>();
    document->path = columnText(statement, 0);
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, 1));
    auto data = decodeDocument(QByteArrayView(blob, sqlite3_column_bytes(statement, 1)));
    if (!data) {
        qCWarning(lcLocalStore) << "Damaged document" << document->path << data.error().message;
        return makeError(codes::kDataLoss, u"The stored document %1 is damaged."_s.arg(document->path));
    }
    document->data = std::move(*data);
    document->version = sqlite3_column_int64(statement, 2);
    return DocumentPtr(std::move(document));
}

Expected<std::vector<DocumentPtr>> LocalStore::readAll(sqlite3_stmt* statement, QSet<QString>* damaged) {
    std::vector<DocumentPtr> documents;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        auto document = readRow(statement);
        // One damaged document must not hide the rest of the collection.
        if (document)
            documents.push_back(std::move(*document));
        else if (damaged)
            damaged->insert(columnText(statement, 0));
    }
    if (rc != SQLITE_DONE) return sqlError(u"Reading documents"_s);
    return documents;
}

Expected<DocumentPtr> LocalStore::get(const QString& path) {
    const QString parent = paths::parentOf(path);
    if (auto cached = collections_.constFind(parent); cached != collections_.constEnd()) {
        if (cached->damaged.contains(path))
            return makeError(codes::kDataLoss, u"The stored document %1 is damaged."_s.arg(path));
        auto it = cached->documents.find(path);
        return it == cached->documents.end() ? DocumentPtr() : it->second;
    }
    StatementReset reset{get_};
    bindText(get_, 1, path);
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_DONE) return DocumentPtr();
    if (rc != SQLITE_ROW) return sqlError(u"Reading %1"_s.arg(path));
    return readRow(get_);
}

Expected<std::vector<DocumentPtr>> LocalStore::collection(const QString& collectionPath) {
    if (auto cached = collections_.constFind(collectionPath); cached != collections_.constEnd()) {
        std::vector<DocumentPtr> documents;
        documents.reserve(cached->documents.size());
        for (const auto& [path, document] : cached->documents) documents.push_back(document);
        return documents;
    }
    StatementReset reset{byParent_};
    bindText(byParent_, 1, collectionPath);
    QSet<QString> damaged;
    auto documents = readAll(byParent_, &damaged);
    if (!documents) return documents;
    CollectionCache& cache = collections_[collectionPath];
    for (const auto& document : *documents) cache.documents.emplace(document->path, document);
    cache.damaged = std::move(damaged);
    return documents;
}

Expected<std::vector<DocumentPtr>> LocalStore::collectionGroup(const QString& collectionId) {
    StatementReset reset{byGroup_};
    bindText(byGroup_, 1, collectionId);
    auto documents = readAll(byGroup_);
    if (!documents) return documents;
    // Prefer the cached copies, which are the same documents already decoded.
    for (auto& document : *documents) {
        auto cached = collections_.constFind(document->collectionPath());
        if (cached == collections_.constEnd()) continue;
        if (auto it = cached->documents.find(document->path); it != cached->documents.end()) document = it->second;
    }
    return documents;
}

Expected<void> LocalStore::commit(const std::vector<Write>& writes) {
    if (writes.empty()) return {};
    {
        StatementReset reset{begin_};
        if (sqlite3_step(begin_) != SQLITE_DONE) return sqlError(u"Starting a write"_s);
    }
    auto fail = [&](const QString& what) {
        Error error = sqlError(what);
        StatementReset reset{rollback_};
        sqlite3_step(rollback_);
        return error;
    };
    for (const Write& write : writes) {
        if (write.document) {
            const QByteArray blob = encodeDocument(write.document->data);
            const QString parent = paths::parentOf(write.path);
            StatementReset reset{upsert_};
            bindText(upsert_, 1, write.path);
            bindText(upsert_, 2, parent);
            bindText(upsert_, 3, paths::lastSegment(parent));
            sqlite3_bind_blob(upsert_, 4, blob.constData(), int(blob.size()), SQLITE_STATIC);
            sqlite3_bind_int64(upsert_, 5, write.document->version);
            if (auto ttl = ttlSeconds(*write.document))
                sqlite3_bind_int64(upsert_, 6, *ttl);
            else
                sqlite3_bind_null(upsert_, 6);
            if (sqlite3_step(upsert_) != SQLITE_DONE) return fail(u"Writing %1"_s.arg(write.path));
        } else {
            StatementReset reset{remove_};
            bindText(remove_, 1, write.path);
            if (sqlite3_step(remove_) != SQLITE_DONE) return fail(u"Deleting %1"_s.arg(write.path));
        }
    }
    {
        StatementReset reset{commit_};
        if (sqlite3_step(commit_) != SQLITE_DONE) return fail(u"Committing a write"_s);
    }
    // Only what reached the disk enters the cache.
    for (const Write& write : writes) {
        auto cached = collections_.find(paths::parentOf(write.path));
        if (cached == collections_.end()) continue;
        cached->damaged.remove(write.path);
        if (write.document)
            cached->documents.insert_or_assign(write.path, write.document);
        else
            cached->documents.erase(write.path);
    }
    return {};
}

Expected<std::vector<QString>> LocalStore::expiredPaths(qint64 nowSeconds) {
    StatementReset reset{expired_};
    sqlite3_bind_int64(expired_, 1, nowSeconds);
    std::vector<QString> result;
    int rc;
    while ((rc = sqlite3_step(expired_)) == SQLITE_ROW) result.push_back(columnText(expired_, 0));
    if (rc != SQLITE_DONE) return sqlError(u"Looking for expired documents"_s);
    return result;
}

void LocalStore::dropCaches() { collections_.clear(); }

}  // namespace platform::firestore
