#include "platform/postgres/pg_document_store.h"

#include "platform/core/error_codes.h"
#include "platform/firestore/field_path.h"
#include "platform/firestore/index_entries.h"
#include "platform/firestore/index_key.h"
#include "platform/firestore/query_plan.h"
#include "platform/firestore/resource_path.h"
#include "platform/firestore/value_codec.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_notification_listener.h"
#include "platform/postgres/schema_migrations.h"
#include "platform/value/value_json.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPgDocuments, "kestrova.postgres.documents")

namespace platform::postgres {

using firestore::CoreQuery;
using firestore::Document;
using firestore::DocumentPtr;
using firestore::FieldIndex;
using firestore::FieldPath;
using firestore::IndexEntry;
using firestore::QueryPlan;

namespace {

// Rows of an ordered read fetched per statement when the query has a limit.
constexpr qint64 kPgDocumentPage = 200;
// Rows the first page of a limited read takes beyond the limit.
constexpr qint64 kPgFirstPageSlack = 32;
// Change rows are kept this long, for listeners that lost their connection meanwhile.
constexpr int kPgChangePruneEvery = 1000;
// Paths named per statement when documents are read by their paths.
constexpr size_t kPgPathsPerRead = 500;
// Statements a connection keeps prepared for reads.
constexpr qsizetype kPgPreparedReads = 48;

const char* const kPgDocumentSchema[] = {
    "CREATE SEQUENCE document_versions",
    "CREATE TABLE documents ("
    " path text COLLATE \"C\" PRIMARY KEY,"
    " collection_path text COLLATE \"C\" NOT NULL,"
    " collection_id text COLLATE \"C\" NOT NULL,"
    " id text COLLATE \"C\" NOT NULL,"
    " body bytea NOT NULL,"  // every kind kept exactly (the embedded engine's stored form)
    " data jsonb NOT NULL,"  // the same fields for people's tools
    " version bigint NOT NULL,"
    " create_time timestamptz NOT NULL DEFAULT now(),"
    " update_time timestamptz NOT NULL DEFAULT now(),"
    " ttl_seconds bigint)",
    "CREATE INDEX documents_by_collection ON documents (collection_path, id)",
    "CREATE INDEX documents_by_group ON documents (collection_id, path)",
    "CREATE INDEX documents_by_ttl ON documents (ttl_seconds) WHERE ttl_seconds IS NOT NULL",
    // The order-preserving keys of each document's fields and declared composite indexes.
    "CREATE TABLE document_index_entries ("
    " collection_path text COLLATE \"C\" NOT NULL,"
    " collection_id text COLLATE \"C\" NOT NULL,"
    " index_name text COLLATE \"C\" NOT NULL,"
    " key bytea NOT NULL,"
    " path text COLLATE \"C\" NOT NULL)",
    "CREATE INDEX document_entries_by_collection ON document_index_entries (collection_path, index_name, key, path)",
    "CREATE INDEX document_entries_by_group ON document_index_entries (collection_id, index_name, key, path)",
    "CREATE INDEX document_entries_by_document ON document_index_entries (path)",
    "CREATE TABLE document_collections (path text COLLATE \"C\" PRIMARY KEY)",
    // What each commit wrote, for a listener that reconnects to read what it missed.
    "CREATE TABLE document_changes ("
    " version bigint NOT NULL, path text COLLATE \"C\" NOT NULL,"
    " changed_at timestamptz NOT NULL DEFAULT clock_timestamp())",
    "CREATE INDEX document_changes_by_version ON document_changes (version)",
    "CREATE INDEX document_changes_by_time ON document_changes (changed_at)",
};

// Every field path of a document, as the hosted service indexes each field: maps and
// their fields to the indexed depth, and the elements of each list.
void collectPgFieldIndexes(const ValueMap& map, QStringList& prefix, std::vector<FieldIndex>& out) {
    for (const auto& [key, value] : map) {
        prefix.append(key);
        const FieldPath field = FieldPath::fromSegments(prefix);
        out.push_back(FieldIndex{field, false});
        if (value.asList()) out.push_back(FieldIndex{field, true});
        if (const ValueMap* inner = value.asMap(); inner && prefix.size() < firestore::kMaxIndexedDepth)
            collectPgFieldIndexes(*inner, prefix, out);
        prefix.removeLast();
    }
}

std::vector<FieldIndex> pgFieldIndexes(const ValueMap& data) {
    std::vector<FieldIndex> out;
    QStringList prefix;
    collectPgFieldIndexes(data, prefix, out);
    return out;
}

std::optional<qint64> pgTtlSeconds(const ValueMap& data) {
    const Value* ttl = data.find(u"ttl");
    if (!ttl) return std::nullopt;
    if (auto t = ttl->asTimestamp()) return t->nanoseconds > 0 ? t->seconds + 1 : t->seconds;
    return std::nullopt;
}

// jsonb refuses the character U+0000: the readable copy writes U+FFFD in its place (the
// stored form keeps the document exactly).
QByteArray pgReadableJson(const ValueMap& data) {
    QByteArray json = toJson(Value(data));
    if (!json.contains("\\u0000")) return json;
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) {
            if (json.mid(i, 6) == "\\u0000") {
                out += "\\ufffd";
                i += 5;
            } else {
                out += json[i];
                out += json[++i];  // an escaped character, never the start of another escape
            }
            continue;
        }
        out += json[i];
    }
    return out;
}

}  // namespace

void PgDocumentStore::addSchemaSteps(SchemaMigrations& migrations) {
    migrations.add(u"documents"_s, {MigrationStep{1, u"documents, index entries and changes"_s, [](PgConnection& c) {
                                                      for (const char* sql : kPgDocumentSchema)
                                                          if (auto done = c.run(sql); !done) return done;
                                                      return Expected<void>();
                                                  }}});
}

PgDocumentStore::PgDocumentStore(QString connectionString, std::unique_ptr<PgConnection> connection,
                                 std::vector<firestore::IndexDefinition> indexes)
    : connectionString_(std::move(connectionString)),
      connection_(std::move(connection)),
      indexes_(std::move(indexes)) {}

PgDocumentStore::~PgDocumentStore() = default;

Expected<std::unique_ptr<PgDocumentStore>> PgDocumentStore::open(const QString& connectionString,
                                                                 std::vector<firestore::IndexDefinition> indexes) {
    auto connection = PgConnection::open(connectionString);
    if (!connection) return connection.error();
    auto version = SchemaMigrations::versionOf(**connection, u"documents"_s);
    if (!version) return version.error();
    if (*version < 1) return Error{QString(errc::kFailedPrecondition), u"The database has no documents schema yet."_s};
    return std::unique_ptr<PgDocumentStore>(
        new PgDocumentStore(connectionString, std::move(*connection), std::move(indexes)));
}

Expected<void> PgDocumentStore::ensureOpen() {
    if (connection_->isOpen()) return {};
    qCWarning(lcPgDocuments) << "The database connection was lost; connecting again.";
    prepared_.clear();  // they went with the old session
    return connection_->reset();
}

Expected<PgResult> PgDocumentStore::readRows(const QByteArray& sql, const PgParams& params) {
    // Inside a commit the connection's own statements run, so that a conflict keeps the
    // state the commit is judged by for running it again.
    auto name = prepared_.constFind(sql);
    // Reads naming many paths have many shapes: beyond a few dozen they are not kept.
    if (connection_->inTransaction() || (name == prepared_.constEnd() && prepared_.size() >= kPgPreparedReads))
        return connection_->exec(sql, params, true);
    pg_conn* conn = connection_->handle();
    if (name == prepared_.constEnd()) {
        const QByteArray made = "kestrova_read_" + QByteArray::number(prepared_.size());
        PgResult done(PQprepare(conn, made.constData(), sql.constData(), int(params.size()), nullptr));
        if (!done.raw() || PQresultStatus(done.raw()) != PGRES_COMMAND_OK)
            return pgError(u"preparing a read failed"_s,
                           done.raw() ? QByteArray(PQresultErrorField(done.raw(), PG_DIAG_SQLSTATE)) : QByteArray(),
                           QString::fromUtf8(PQerrorMessage(conn)));
        name = prepared_.insert(sql, made);
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const PgParam& param : params) {
        values.push_back(param.value ? param.value->constData() : nullptr);
        lengths.push_back(param.value ? int(param.value->size()) : 0);
        formats.push_back(param.binary ? 1 : 0);
    }
    PgResult result(PQexecPrepared(conn, name->constData(), int(params.size()), values.data(), lengths.data(),
                                   formats.data(), 1));
    if (result.raw() && PQresultStatus(result.raw()) == PGRES_TUPLES_OK) return result;
    return pgError(u"a read failed"_s,
                   result.raw() ? QByteArray(PQresultErrorField(result.raw(), PG_DIAG_SQLSTATE)) : QByteArray(),
                   QString::fromUtf8(PQerrorMessage(conn)));
}

Expected<DocumentPtr> PgDocumentStore::decodeRow(const QString& path, const QByteArray& body, qint64 version) const {
    auto data = firestore::decodeDocument(body);
    if (!data)
        return Error{data.error().code, u"The stored document %1 is damaged: %2"_s.arg(path, data.error().message)};
    return std::make_shared<const Document>(Document{path, std::move(*data), version});
}

Expected<DocumentPtr> PgDocumentStore::get(const QString& path) {
    if (auto open = ensureOpen(); !open) return open.error();
    auto found = readRows("SELECT body, version FROM documents WHERE path = $1", {PgParam::text(path)});
    if (!found) return found.error();
    if (found->rows() == 0) return DocumentPtr();
    return decodeRow(path, found->bytes(0, 0), found->binaryInt64(0, 1));
}

std::vector<Expected<DocumentPtr>> PgDocumentStore::getMany(const std::vector<QString>& paths) {
    std::vector<Expected<DocumentPtr>> found(paths.size(), Expected<DocumentPtr>(DocumentPtr()));
    if (paths.empty()) return found;
    if (auto open = ensureOpen(); !open) {
        std::fill(found.begin(), found.end(), Expected<DocumentPtr>(open.error()));
        return found;
    }
    QHash<QString, qsizetype> wanted;  // the first place each path is asked at
    for (qsizetype i = qsizetype(paths.size()) - 1; i >= 0; --i) wanted.insert(paths[size_t(i)], i);
    QHash<QString, Expected<DocumentPtr>> read;
    const QStringList unique = wanted.keys();
    for (qsizetype start = 0; start < unique.size(); start += qsizetype(kPgPathsPerRead)) {
        const qsizetype end = std::min(unique.size(), start + qsizetype(kPgPathsPerRead));
        // Only placeholders in the text; the paths are parameters.
        QByteArray sql = "SELECT path, body, version FROM documents WHERE path IN (";
        PgParams params;
        for (qsizetype i = start; i < end; ++i) {
            sql += (i > start ? ", $" : "$") + QByteArray::number(i - start + 1);
            params.push_back(PgParam::text(unique[i]));
        }
        sql += ')';
        auto rows = readRows(sql, params);
        if (!rows) {
            std::fill(found.begin(), found.end(), Expected<DocumentPtr>(rows.error()));
            return found;
        }
        for (int r = 0; r < rows->rows(); ++r) {
            const QString path = rows->text(r, 0);
            read.insert(path, decodeRow(path, rows->bytes(r, 1), rows->binaryInt64(r, 2)));
        }
    }
    for (size_t i = 0; i < paths.size(); ++i)
        if (auto it = read.constFind(paths[i]); it != read.constEnd()) found[i] = it.value();
    return found;
}

Expected<std::vector<DocumentPtr>> PgDocumentStore::readNamed(const CoreQuery& query,
                                                              const std::vector<QString>& paths) {
    // As the embedded engine reads them: the named documents of the query's collection,
    // each once, a damaged one left out as a scan leaves it out.
    std::vector<QString> inCollection;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (firestore::paths::parentOf(path) != query.collectionPath || seen.contains(path)) continue;
        seen.insert(path);
        inCollection.push_back(path);
    }
    const std::vector<firestore::OrderBy> orders = query.normalizedOrderBy();
    std::vector<DocumentPtr> found;
    for (Expected<DocumentPtr>& document : getMany(inCollection)) {
        if (!document) {
            if (document.error().code != errc::kDataLoss) return document.error();
            qCWarning(lcPgDocuments).noquote() << document.error().message;
            continue;
        }
        if (*document && query.matches(**document, orders)) found.push_back(std::move(*document));
    }
    return query.run(found);
}

Expected<std::vector<DocumentPtr>> PgDocumentStore::runQuery(const CoreQuery& query) {
    if (auto open = ensureOpen(); !open) return open.error();
    if (auto named = firestore::namedPaths(query)) return readNamed(query, *named);
    const QueryPlan plan = planQuery(query, indexes_);
    const bool group = query.isCollectionGroup();
    const bool index = plan.source == QueryPlan::Source::Index;
    const bool descending = plan.descending;
    // Only a read in the query's order may stop early: past the limit, and past the
    // rows that tie with the row that reached it.
    const qint64 limit = plan.ordered && query.limit ? *query.limit : -1;

    // The statement comes from fixed pieces; every value is a parameter.
    QByteArray sql;
    PgParams params;
    if (index) {
        // The entries are chosen, ordered and cut in a statement of their own, then joined
        // to their documents: joined first, the planner may read every document of the
        // table to join a large range, and a cost would grow with the whole collection.
        sql = "SELECT key, path FROM document_index_entries WHERE index_name = $2 AND key >= $3";
        sql += group ? " AND collection_id = $1" : " AND collection_path = $1";
        params = {PgParam::text(group ? query.collectionGroup : query.collectionPath), PgParam::text(plan.index),
                  PgParam::bytes(plan.lower)};
        if (!plan.upper.isEmpty()) {
            params.push_back(PgParam::bytes(plan.upper));
            sql += " AND key < $4";
        }
    } else {
        // The documents by id (a collection) or by path (a group): the key is that text,
        // whose "C" order is the order of its UTF-8 bytes, as their indexes keep it.
        sql = group ? "SELECT d.path, d.path, d.body, d.version FROM documents d WHERE d.collection_id = $1"
                    : "SELECT d.id, d.path, d.body, d.version FROM documents d WHERE d.collection_path = $1";
        params = {PgParam::text(group ? query.collectionGroup : query.collectionPath)};
    }
    const QByteArray keyColumn = index ? "key" : group ? "d.path" : "d.id";
    const QByteArray pathColumn = index ? "path" : "d.path";
    const QByteArray direction = descending ? " DESC" : "";
    const QByteArray order = " ORDER BY " + keyColumn + direction + ", " + pathColumn + direction;
    // An entry whose document is gone (never after a commit) still counts toward the page.
    const QByteArray joined = "SELECT e.key, e.path, d.body, d.version FROM (";
    const QByteArray joinedTail =
        ") e LEFT JOIN documents d ON d.path = e.path ORDER BY e.key" + direction + ", e.path" + direction;

    const std::vector<firestore::OrderBy> orders = query.normalizedOrderBy();
    std::vector<DocumentPtr> found;
    QSet<QString> seen;
    qint64 taken = 0;
    QByteArray edge;
    std::optional<std::pair<QByteArray, QString>> after;  // the last row read, for the next page
    // The first page is the limit, one row past it (to see a tie) and a few for the rows
    // a range holds that the query then leaves out (those equal to a start-after cursor):
    // that ends most reads in one statement. Later pages are longer.
    qint64 pageRows = limit + 1 + kPgFirstPageSlack;
    for (;;) {
        QByteArray page = sql;
        PgParams pageParams = params;
        if (after) {
            const int k = int(pageParams.size()) + 1;
            page += " AND (" + keyColumn + ", " + pathColumn + (descending ? ") < ($" : ") > ($") +
                    QByteArray::number(k) + ", $" + QByteArray::number(k + 1) + ")";
            pageParams.push_back(index ? PgParam::bytes(after->first) : PgParam::text(after->first));
            pageParams.push_back(PgParam::text(after->second));
        }
        page += order;
        if (limit >= 0) {
            page += " LIMIT $" + QByteArray::number(pageParams.size() + 1) + "::bigint";
            pageParams.push_back(PgParam::integer(pageRows));
        }
        if (index) page = joined + page + joinedTail;
        auto rows = readRows(page, pageParams);
        if (!rows) return rows.error();
        bool stop = false;
        for (int r = 0; r < rows->rows(); ++r) {
            const QByteArray key = rows->bytes(r, 0);
            const QString path = rows->text(r, 1);
            after = std::pair{key, path};
            // Past the limit only rows that tie with its edge (cut keys of long values tie
            // too) may still come before it in the query's order.
            if (limit >= 0 && taken >= limit && key != edge) {
                stop = true;
                break;
            }
            if (seen.contains(path) || rows->isNull(r, 2)) continue;
            auto document = decodeRow(path, rows->bytes(r, 2), rows->binaryInt64(r, 3));
            if (!document) {
                qCWarning(lcPgDocuments).noquote() << document.error().message;
                continue;
            }
            if (!query.matches(**document, orders)) continue;
            seen.insert(path);
            found.push_back(std::move(*document));
            if (++taken == limit) edge = key;
        }
        if (stop || limit < 0 || rows->rows() < pageRows) break;
        pageRows = std::max(kPgDocumentPage, limit + 1);
    }
    return query.run(found);
}

Expected<std::vector<QString>> PgDocumentStore::collectionsUnder(const QString& documentPath) {
    if (auto open = ensureOpen(); !open) return open.error();
    // Paths that begin with the document's and a slash ('0' follows '/').
    auto rows =
        connection_->exec("SELECT path FROM document_collections WHERE path > $1 AND path < $2 ORDER BY path",
                          {PgParam::text(QString(documentPath + u'/')), PgParam::text(QString(documentPath + u'0'))});
    if (!rows) return rows.error();
    std::vector<QString> result;
    for (int r = 0; r < rows->rows(); ++r) result.push_back(rows->text(r, 0));
    return result;
}

Expected<std::vector<QString>> PgDocumentStore::expiredPaths(qint64 nowSeconds) {
    if (auto open = ensureOpen(); !open) return open.error();
    auto rows =
        connection_->exec("SELECT path FROM documents WHERE ttl_seconds IS NOT NULL AND ttl_seconds <= $1::bigint",
                          {PgParam::integer(nowSeconds)});
    if (!rows) return rows.error();
    std::vector<QString> result;
    for (int r = 0; r < rows->rows(); ++r) result.push_back(rows->text(r, 0));
    return result;
}

Expected<void> PgDocumentStore::beginCommit() {
    if (auto open = ensureOpen(); !open) return open;
    commitVersion_.reset();
    // After a lost race, a short random pause lets the other writer finish first.
    if (conflicts_ > 0)
        QThread::usleep(QRandomGenerator::global()->bounded(500u, 2000u * unsigned(std::min(conflicts_, 25))));
    return connection_->run("BEGIN ISOLATION LEVEL SERIALIZABLE");
}

Expected<qint64> PgDocumentStore::commitVersion() {
    if (commitVersion_) return *commitVersion_;
    auto next = connection_->exec("SELECT nextval('document_versions')");
    if (!next) return next.error();
    commitVersion_ = next->int64(0, 0);
    return *commitVersion_;
}

void PgDocumentStore::abandonCommit() {
    commitVersion_.reset();
    if (connection_->isOpen() && connection_->inTransaction()) (void)connection_->run("ROLLBACK");
}

bool PgDocumentStore::retryCommit(const Error& error) {
    const QByteArray& state = connection_->lastSqlState();
    const bool conflict = isRetryable(error) && (state == "40001" || state == "40P01");
    conflicts_ = conflict ? conflicts_ + 1 : 0;
    return conflict;
}

namespace {

// Runs `head` followed by one "(…)" group per row, as many rows a statement as the
// parameters allow, then `tail`. `columns` are the groups' placeholders' casts ("" for
// none); every value is a parameter, the text holds only placeholders.
Expected<void> runPgRows(PgConnection& connection, const QByteArray& head, const QByteArray& tail,
                         const std::vector<QByteArray>& columns, const std::vector<PgParams>& rows) {
    constexpr size_t kPgParamsPerStatement = 4000;
    const size_t rowsPerStatement = std::max<size_t>(1, kPgParamsPerStatement / columns.size());
    for (size_t start = 0; start < rows.size(); start += rowsPerStatement) {
        const size_t end = std::min(rows.size(), start + rowsPerStatement);
        QByteArray sql = head;
        PgParams params;
        params.reserve((end - start) * columns.size());
        for (size_t r = start; r < end; ++r) {
            sql += r > start ? ", (" : "(";
            for (size_t c = 0; c < columns.size(); ++c) {
                params.push_back(rows[r][c]);
                sql += (c > 0 ? ", $" : "$") + QByteArray::number(qsizetype(params.size())) + columns[c];
            }
            sql += ')';
        }
        sql += tail;
        if (auto done = connection.run(sql, params); !done) return done;
    }
    return {};
}

// DELETE … WHERE path IN (…) for many paths, a few statements in all.
Expected<void> deletePgPaths(PgConnection& connection, const QByteArray& table, const std::vector<QString>& paths) {
    for (size_t start = 0; start < paths.size(); start += kPgPathsPerRead) {
        const size_t end = std::min(paths.size(), start + kPgPathsPerRead);
        QByteArray sql = "DELETE FROM " + table + " WHERE path IN (";
        PgParams params;
        for (size_t i = start; i < end; ++i) {
            sql += (i > start ? ", $" : "$") + QByteArray::number(qsizetype(i - start + 1));
            params.push_back(PgParam::text(paths[i]));
        }
        sql += ')';
        if (auto done = connection.run(sql, params); !done) return done;
    }
    return {};
}

}  // namespace

Expected<void> PgDocumentStore::writeAll(const std::vector<Write>& writes, qint64 version) {
    // What the commit leaves at each path: its last write there. A few statements for
    // the whole commit, not a few for each document.
    QHash<QString, size_t> last;
    std::vector<QString> paths;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!last.contains(writes[i].path)) paths.push_back(writes[i].path);
        last.insert(writes[i].path, i);
    }
    if (auto cleared = deletePgPaths(*connection_, "document_index_entries", paths); !cleared) return cleared;

    std::vector<QString> deleted;
    std::vector<PgParams> documents, entries, collections;
    QSet<QString> listed;
    for (const QString& path : paths) {
        const Write& write = writes[last.value(path)];
        if (!write.document) {
            deleted.push_back(path);
            continue;
        }
        const QString collection = firestore::paths::parentOf(path);
        const QString collectionId = firestore::paths::lastSegment(collection);
        const ValueMap& data = write.document->data;
        const auto ttl = pgTtlSeconds(data);
        documents.push_back({PgParam::text(path), PgParam::text(collection), PgParam::text(collectionId),
                             PgParam::text(firestore::paths::lastSegment(path)),
                             PgParam::bytes(firestore::encodeDocument(data)), PgParam::text(pgReadableJson(data)),
                             PgParam::integer(version), ttl ? PgParam::integer(*ttl) : PgParam::null()});
        if (!listed.contains(collection)) {
            listed.insert(collection);
            collections.push_back({PgParam::text(collection)});
        }
        for (const IndexEntry& entry : firestore::indexEntries(data, collectionId, pgFieldIndexes(data), indexes_))
            entries.push_back({PgParam::text(collection), PgParam::text(collectionId), PgParam::text(path),
                               PgParam::text(entry.index), PgParam::bytes(entry.value)});
    }
    if (auto removed = deletePgPaths(*connection_, "documents", deleted); !removed) return removed;
    if (auto stored = runPgRows(
            *connection_,
            "INSERT INTO documents (path, collection_path, collection_id, id, body, data, version, ttl_seconds) VALUES ",
            " ON CONFLICT (path) DO UPDATE SET body = EXCLUDED.body, data = EXCLUDED.data, version = EXCLUDED.version,"
            " ttl_seconds = EXCLUDED.ttl_seconds, update_time = now()",
            {"", "", "", "", "", "::jsonb", "::bigint", "::bigint"}, documents);
        !stored)
        return stored;
    if (auto added = runPgRows(*connection_, "INSERT INTO document_collections (path) VALUES ", " ON CONFLICT DO NOTHING",
                               {""}, collections);
        !added)
        return added;
    return runPgRows(*connection_,
                     "INSERT INTO document_index_entries (collection_path, collection_id, path, index_name, key) VALUES ",
                     "", {"", "", "", "", ""}, entries);
}

Expected<void> PgDocumentStore::commit(const std::vector<Write>& writes) {
    auto version = commitVersion();
    if (!version) return version.error();
    if (auto written = writeAll(writes, *version); !written) return written;
    QByteArray payload = QByteArray::number(*version);
    std::vector<PgParams> changes;
    changes.reserve(writes.size());
    for (const Write& write : writes) {
        changes.push_back({PgParam::integer(*version), PgParam::text(write.path)});
        if (payload.size() <= kMaxPayloadBytes) payload += '\n' + write.path.toUtf8();
    }
    if (auto noted = runPgRows(*connection_, "INSERT INTO document_changes (version, path) VALUES ", "",
                               {"::bigint", ""}, changes);
        !noted)
        return noted;
    // Too many paths for one notification: listeners read them back by the version.
    if (payload.size() > kMaxPayloadBytes) payload = QByteArray::number(*version);
    if (auto told =
            connection_->run("SELECT pg_notify($1, $2)", {PgParam::text(QByteArray(kChannel)), PgParam::text(payload)});
        !told)
        return told;
    if (++commitsSincePrune_ >= kPgChangePruneEvery) {
        commitsSincePrune_ = 0;
        if (auto pruned = connection_->run("DELETE FROM document_changes WHERE changed_at < now() - interval '1 hour'");
            !pruned)
            return pruned;
    }
    commitVersion_.reset();
    auto committed = connection_->run("COMMIT");
    if (committed) conflicts_ = 0;
    return committed;
}

Expected<void> PgDocumentStore::watchOtherWriters(OtherWrites changed) {
    otherWrites_ = std::move(changed);
    auto now = connection_->exec("SELECT now()::text");
    if (!now) return now.error();
    watchStartedAt_ = now->text(0, 0);
    listener_ = std::make_unique<PgNotificationListener>(
        connectionString_, QStringList{QString::fromLatin1(kChannel)},
        [this](const PgConnection::Notification& n) { heard(n.payload, n.senderPid); }, [this] { replay(); });
    return listener_->start();
}

int PgDocumentStore::listenerBackendPid() const { return listener_ ? listener_->backendPid() : 0; }

void PgDocumentStore::heard(const QString& payload, int senderPid) {
    const QStringList lines = payload.split(u'\n');
    bool numbered = false;
    const qint64 version = lines.value(0).toLongLong(&numbered);
    if (!numbered) return;  // not one of ours
    lastHeardVersion_ = std::max(lastHeardVersion_, version);
    // This process's own commits reached its listeners when they were made.
    if (connection_->isOpen() && senderPid == PQbackendPID(connection_->handle())) return;
    if (lines.size() > 1) return otherWrites_(std::vector<QString>(lines.begin() + 1, lines.end()));
    auto paths = changedPaths(version);
    if (!paths) {
        qCWarning(lcPgDocuments).noquote() << "Cannot read what another server changed:" << paths.error().message;
        return;
    }
    otherWrites_(*paths);
}

Expected<std::vector<QString>> PgDocumentStore::changedPaths(qint64 version) {
    if (auto open = ensureOpen(); !open) return open.error();
    auto rows = connection_->exec("SELECT DISTINCT path FROM document_changes WHERE version = $1::bigint",
                                  {PgParam::integer(version)});
    if (!rows) return rows.error();
    std::vector<QString> paths;
    for (int r = 0; r < rows->rows(); ++r) paths.push_back(rows->text(r, 0));
    return paths;
}

void PgDocumentStore::replay() {
    if (auto open = ensureOpen(); !open) return;
    // Versions are taken before commits end, so a commit with a smaller version than the
    // last one heard may land after it: read back everything written from a little
    // before the last change heard (reading a document twice changes nothing).
    auto rows = connection_->exec(
        "SELECT DISTINCT path FROM document_changes WHERE changed_at >= coalesce("
        " (SELECT min(changed_at) FROM document_changes WHERE version = $1::bigint), $2::timestamptz)"
        " - interval '30 seconds'",
        {PgParam::integer(lastHeardVersion_), PgParam::text(watchStartedAt_)});
    if (!rows) {
        qCWarning(lcPgDocuments).noquote() << "Cannot read what changed while not listening:" << rows.error().message;
        return;
    }
    std::vector<QString> paths;
    for (int r = 0; r < rows->rows(); ++r) paths.push_back(rows->text(r, 0));
    if (!paths.empty()) otherWrites_(paths);
}

}  // namespace platform::postgres
