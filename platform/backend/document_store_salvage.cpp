#include "platform/backend/document_store_salvage.h"

#include "platform/firestore/value_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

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

// A document row read from the file's pages themselves.
struct PageRow {
    QByteArray path, parent, collectionId, data;
    qint64 version = 0;
    std::optional<qint64> ttlSeconds;
};

// The pages of a store file (and of its log's committed frames, which are newer) read
// without SQLite's b-trees, for a file whose schema or trees can no longer be walked:
// every documents row found in any page, the newest version of each path.
class StorePages {
public:
    explicit StorePages(const QString& filePath) {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly)) file_ = file.readAll();
        QFile wal(filePath + u"-wal"_s);
        if (wal.open(QIODevice::ReadOnly)) wal_ = wal.readAll();
        pageSize_ = 4096;  // the store's; the header or the log say otherwise
        if (file_.startsWith(QByteArrayView("SQLite format 3\0", 16)) && file_.size() >= 100) {
            const quint32 size = be(file_, 16, 2);
            pageSize_ = size == 1 ? 65536 : int(size);
            reserved_ = quint8(file_[20]);
        } else if (wal_.size() >= 32) {
            pageSize_ = int(be(wal_, 8, 4));
        }
        if (pageSize_ < 512 || pageSize_ > 65536 || (pageSize_ & (pageSize_ - 1))) pageSize_ = 4096;
        readLog();
    }

    std::map<QByteArray, PageRow> documents() const {
        std::map<QByteArray, PageRow> found;
        const auto keep = [&found](PageRow row) {
            auto [it, added] = found.try_emplace(row.path, row);
            if (!added && it->second.version < row.version) it->second = std::move(row);
        };
        // The present layout keeps rows in a rowid table and names their collection by
        // number: the rows are matched with the collections' rows once all are read.
        QHash<qint64, std::pair<QByteArray, QByteArray>> collections;  // number → path, collection id
        std::vector<std::pair<qint64, PageRow>> numbered;
        const quint32 pages = quint32(std::max<qint64>(file_.size() / pageSize_, maxLogPage_));
        for (quint32 n = 1; n <= pages; ++n) {
            const QByteArrayView content = page(n);
            if (content.size() != pageSize_) continue;
            const int header = n == 1 ? 100 : 0;
            const quint8 type = quint8(content[header]);
            // Index-tree pages hold the first layout's rows (a table without rowids);
            // table leaves the present one's.
            if (type != 0x0a && type != 0x02 && type != 0x0d) continue;
            const int cells = int(be(content, header + 3, 2));
            const int pointers = header + (type == 0x02 ? 12 : 8);
            for (int c = 0; c < cells && pointers + 2 * c + 2 <= pageSize_; ++c) {
                int at = int(be(content, pointers + 2 * c, 2)) + (type == 0x02 ? 4 : 0);
                if (at <= 0 || at >= pageSize_) continue;
                if (type != 0x0d) {
                    const auto payload = cellPayload(content, at, false);
                    if (auto row = payload ? documentRow(*payload) : std::nullopt) keep(std::move(*row));
                    continue;
                }
                int length = 0;
                const auto size = varint(content, at, length);
                if (!size) continue;
                const auto rowid = varint(content, at + length, length);
                if (!rowid) continue;
                const auto payload = cellPayload(content, at, true);
                if (!payload) continue;
                if (auto row = numberedDocumentRow(*payload)) {
                    numbered.push_back(std::move(*row));
                } else if (auto collection = collectionRow(*payload)) {
                    collections.insert(qint64(*rowid), std::move(*collection));
                }
            }
        }
        for (auto& [number, row] : numbered) {
            const auto collection = collections.constFind(number);
            if (collection == collections.cend()) continue;  // its collection's row is lost: no path to give it
            row.parent = collection->first;
            row.collectionId = collection->second;
            row.path = row.parent + '/' + row.path;
            keep(std::move(row));
        }
        return found;
    }

private:
    static quint32 be(QByteArrayView bytes, qsizetype at, int width) {
        quint32 value = 0;
        for (int i = 0; i < width && at + i < bytes.size(); ++i) value = (value << 8) | quint8(bytes[at + i]);
        return value;
    }
    // A varint at `at`; its length goes into `length`.
    static std::optional<quint64> varint(QByteArrayView bytes, qsizetype at, int& length) {
        quint64 value = 0;
        for (int i = 0; i < 9; ++i) {
            if (at + i >= bytes.size()) return std::nullopt;
            const quint8 byte = quint8(bytes[at + i]);
            if (i == 8) {
                value = (value << 8) | byte;
                length = 9;
                return value;
            }
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80)) {
                length = i + 1;
                return value;
            }
        }
        return std::nullopt;
    }

    void readLog() {
        if (wal_.size() < 32 || (be(wal_, 0, 4) & 0xfffffffe) != 0x377f0682 || int(be(wal_, 8, 4)) != pageSize_) return;
        const quint32 salt1 = be(wal_, 16, 4), salt2 = be(wal_, 20, 4);
        std::map<quint32, qsizetype> pending;
        for (qsizetype at = 32; at + 24 + pageSize_ <= wal_.size(); at += 24 + pageSize_) {
            if (be(wal_, at + 8, 4) != salt1 || be(wal_, at + 12, 4) != salt2) break;  // an older log's frames
            pending[be(wal_, at, 4)] = at + 24;
            if (be(wal_, at + 4, 4) != 0) {  // a commit: its frames count
                for (const auto& [n, offset] : pending) {
                    logged_[n] = offset;
                    maxLogPage_ = std::max(maxLogPage_, qint64(n));
                }
                pending.clear();
            }
        }
    }

    QByteArrayView page(quint32 n) const {
        if (n == 0) return {};
        if (const auto logged = logged_.find(n); logged != logged_.end())
            return QByteArrayView(wal_).sliced(logged->second, pageSize_);
        const qint64 at = qint64(n - 1) * pageSize_;
        if (at + pageSize_ > file_.size()) return {};
        return QByteArrayView(file_).sliced(at, pageSize_);
    }

    // The payload of the cell at `at` (of an index tree, or of a table leaf, whose cell
    // names its rowid after the size), with its overflow pages followed.
    std::optional<QByteArray> cellPayload(QByteArrayView content, int at, bool tableLeaf) const {
        int length = 0;
        const auto size = varint(content, at, length);
        if (!size || *size > quint64(64 * 1024 * 1024)) return std::nullopt;
        at += length;
        if (tableLeaf) {
            if (!varint(content, at, length)) return std::nullopt;
            at += length;
        }
        const qint64 usable = pageSize_ - reserved_;
        const qint64 most = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23,
                     least = (usable - 12) * 32 / 255 - 23;
        const qint64 total = qint64(*size);
        qint64 local = total;
        if (total > most) {
            const qint64 k = least + (total - least) % (usable - 4);
            local = k <= most ? k : least;
        }
        if (at + local > content.size()) return std::nullopt;
        QByteArray payload(content.sliced(at, local).toByteArray());
        if (local == total) return payload;
        quint32 next = be(content, at + local, 4);
        for (int hops = 0; payload.size() < total; ++hops) {
            const QByteArrayView overflow = page(next);
            if (overflow.size() != pageSize_ || hops > 100'000) return std::nullopt;
            payload += overflow.sliced(4, std::min<qint64>(usable - 4, total - payload.size()));
            next = be(overflow, 0, 4);
        }
        return payload;
    }

    // A record's fields: its serial types, and a reader of each value in turn.
    class RecordFields {
    public:
        explicit RecordFields(const QByteArray& record) : record_(record) {
            int length = 0;
            const auto headerSize = varint(record, 0, length);
            if (!headerSize || *headerSize > quint64(record.size())) return;
            for (qsizetype at = length; at < qsizetype(*headerSize);) {
                const auto type = varint(record, at, length);
                if (!type) return;
                types_.push_back(*type);
                at += length;
            }
            at_ = qsizetype(*headerSize);
            whole_ = true;
        }
        const std::vector<quint64>& types() const { return types_; }
        bool whole() const { return whole_; }
        static bool isText(quint64 t) { return t >= 13 && t % 2 == 1; }
        static bool isBlob(quint64 t) { return t >= 12 && t % 2 == 0; }
        static bool isInteger(quint64 t) { return (t >= 1 && t <= 6) || t == 8 || t == 9; }
        std::optional<QByteArray> bytes(quint64 type) {
            const qsizetype size = qsizetype((type - (type % 2 ? 13 : 12)) / 2);
            if (at_ + size > record_.size()) return std::nullopt;
            QByteArray value = record_.mid(at_, size);
            at_ += size;
            return value;
        }
        std::optional<qint64> integer(quint64 type) {
            if (type == 8 || type == 9) return qint64(type - 8);
            static constexpr int kWidths[] = {0, 1, 2, 3, 4, 6, 8};
            const int width = kWidths[type];
            if (at_ + width > record_.size()) return std::nullopt;
            quint64 value = 0;
            for (int i = 0; i < width; ++i) value = (value << 8) | quint8(record_[at_ + i]);
            if (width < 8 && (value >> (width * 8 - 1)) & 1) value |= ~quint64(0) << (width * 8);  // sign
            at_ += width;
            return qint64(value);
        }

    private:
        const QByteArray& record_;
        std::vector<quint64> types_;
        qsizetype at_ = 0;
        bool whole_ = false;
    };

    // A row of the present documents table (collection number, id, data, version, ttl)
    // whose document decodes: the number, and the row with the id as its path for now.
    static std::optional<std::pair<qint64, PageRow>> numberedDocumentRow(const QByteArray& record) {
        RecordFields fields(record);
        const auto& t = fields.types();
        if (!fields.whole() || t.size() != 5 || !RecordFields::isInteger(t[0]) || !RecordFields::isText(t[1]) ||
            !RecordFields::isBlob(t[2]) || !RecordFields::isInteger(t[3]) || !(t[4] == 0 || RecordFields::isInteger(t[4])))
            return std::nullopt;
        const auto collection = fields.integer(t[0]);
        auto id = fields.bytes(t[1]);
        auto data = fields.bytes(t[2]);
        const auto version = fields.integer(t[3]);
        if (!collection || !id || id->isEmpty() || id->contains('/') || !data || !version) return std::nullopt;
        PageRow row;
        if (t[4] != 0) {
            const auto ttl = fields.integer(t[4]);
            if (!ttl) return std::nullopt;
            row.ttlSeconds = *ttl;
        }
        if (!firestore::decodeDocument(*data)) return std::nullopt;
        row.path = std::move(*id);
        row.data = std::move(*data);
        row.version = *version;
        return std::pair{*collection, std::move(row)};
    }

    // A row of the collections table (its number is the rowid: path, collection id).
    static std::optional<std::pair<QByteArray, QByteArray>> collectionRow(const QByteArray& record) {
        RecordFields fields(record);
        const auto& t = fields.types();
        if (!fields.whole() || t.size() != 3 || t[0] != 0 || !RecordFields::isText(t[1]) ||
            !RecordFields::isText(t[2]))
            return std::nullopt;
        auto path = fields.bytes(t[1]);
        auto collectionId = fields.bytes(t[2]);
        if (!path || !collectionId || collectionId->isEmpty() ||
            !(path->endsWith(QByteArray('/' + *collectionId)) || *path == *collectionId))
            return std::nullopt;
        return std::pair{std::move(*path), std::move(*collectionId)};
    }

    // A row of the first layout's documents table (path, parent, collection id, data,
    // version, ttl) whose document decodes; other tables' rows and garbage give nothing.
    static std::optional<PageRow> documentRow(const QByteArray& record) {
        RecordFields fields(record);
        const auto& t = fields.types();
        if (!fields.whole() || t.size() != 6 || !RecordFields::isText(t[0]) || !RecordFields::isText(t[1]) ||
            !RecordFields::isText(t[2]) || !RecordFields::isBlob(t[3]) || !RecordFields::isInteger(t[4]) ||
            !(t[5] == 0 || RecordFields::isInteger(t[5])))
            return std::nullopt;
        PageRow row;
        auto path = fields.bytes(t[0]), parent = fields.bytes(t[1]), collection = fields.bytes(t[2]),
             data = fields.bytes(t[3]);
        auto version = fields.integer(t[4]);
        if (!path || !parent || !collection || !data || !version) return std::nullopt;
        if (t[5] != 0) {
            auto ttl = fields.integer(t[5]);
            if (!ttl) return std::nullopt;
            row.ttlSeconds = *ttl;
        }
        if (!path->startsWith(QByteArray(*parent + QByteArrayView("/"))) || !parent->endsWith(*collection) ||
            !firestore::decodeDocument(*data))
            return std::nullopt;
        row.path = std::move(*path);
        row.parent = std::move(*parent);
        row.collectionId = std::move(*collection);
        row.data = std::move(*data);
        row.version = *version;
        return row;
    }

    QByteArray file_;
    QByteArray wal_;
    int pageSize_ = 4096;
    int reserved_ = 0;
    std::map<quint32, qsizetype> logged_;  // page → its newest committed frame's bytes in the log
    qint64 maxLogPage_ = 0;
};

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

        // A file whose schema cannot be read has no statement to read with; its pages
        // are read below.
        Statement read(damaged.db,
                       present
                           ? "SELECT c.path, c.collection_id, d.data, d.version, d.ttl_seconds FROM collections c"
                             " CROSS JOIN documents d ON d.collection = c.id WHERE c.path = ?1 AND d.id = ?2"
                           : "SELECT parent, collection_id, data, version, ttl_seconds FROM documents WHERE path = ?1");
        Statement write(fresh.db,
                        "INSERT INTO documents (path, parent, collection_id, data, version, ttl_seconds)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        if (!write.s) return unavailable(u"Cannot write %1"_s.arg(salvagePath), fresh.message());
        if (!read.s) result.everyDocumentListed = false;
        QSet<QByteArray> copied;
        QSet<QByteArray> unread;
        for (const QByteArray& path : paths) {
            if (!read.s) {
                unread.insert(path);
                continue;
            }
            sqlite3_reset(read.s);
            if (present) {
                const qsizetype slash = path.lastIndexOf('/');
                sqlite3_bind_text(read.s, 1, path.constData(), int(slash), SQLITE_STATIC);
                sqlite3_bind_text(read.s, 2, path.constData() + slash + 1, int(path.size() - slash - 1), SQLITE_STATIC);
            } else {
                sqlite3_bind_text(read.s, 1, path.constData(), int(path.size()), SQLITE_STATIC);
            }
            if (sqlite3_step(read.s) != SQLITE_ROW) {
                unread.insert(path);
                continue;
            }
            const QByteArrayView data(static_cast<const char*>(sqlite3_column_blob(read.s, 2)),
                                      sqlite3_column_bytes(read.s, 2));
            if (!firestore::decodeDocument(data)) {  // a row read whole but holding a damaged document
                unread.insert(path);
                continue;
            }
            sqlite3_reset(write.s);
            sqlite3_bind_text(write.s, 1, path.constData(), int(path.size()), SQLITE_STATIC);
            for (int column = 0; column < 5; ++column)
                sqlite3_bind_value(write.s, column + 2, sqlite3_column_value(read.s, column));
            if (sqlite3_step(write.s) != SQLITE_DONE)
                return unavailable(u"Cannot write %1"_s.arg(salvagePath), fresh.message());
            copied.insert(path);
        }
        // Where SQLite could not walk the file whole, its pages are read one by one: a
        // document whose page is intact is kept even when no tree leads to it any more.
        if (!result.everyDocumentListed || !unread.isEmpty()) {
            for (const auto& [path, row] : StorePages(filePath).documents()) {
                if (copied.contains(path)) continue;
                sqlite3_reset(write.s);
                sqlite3_bind_text(write.s, 1, row.path.constData(), int(row.path.size()), SQLITE_STATIC);
                sqlite3_bind_text(write.s, 2, row.parent.constData(), int(row.parent.size()), SQLITE_STATIC);
                sqlite3_bind_text(write.s, 3, row.collectionId.constData(), int(row.collectionId.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_blob(write.s, 4, row.data.constData(), int(row.data.size()), SQLITE_STATIC);
                sqlite3_bind_int64(write.s, 5, row.version);
                if (row.ttlSeconds)
                    sqlite3_bind_int64(write.s, 6, *row.ttlSeconds);
                else
                    sqlite3_bind_null(write.s, 6);
                if (sqlite3_step(write.s) != SQLITE_DONE)
                    return unavailable(u"Cannot write %1"_s.arg(salvagePath), fresh.message());
                copied.insert(path);
                unread.remove(path);
            }
        }
        result.copied = copied.size();
        result.unreadable = unread.size();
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
