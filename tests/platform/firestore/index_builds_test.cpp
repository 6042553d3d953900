// Indexes that the store builds after opening: a field's index when a query first needs
// it, a declared index new to the file, and a file of the former format whose field
// indexes are dropped. Before, during and after each build a query answers as the pure
// query does over every document, and no document is lost.

#include "platform/firestore/firestore.h"
#include "platform/firestore/index_key.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/value_codec.h"

#include "tests/support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

constexpr int kIndexBuildDocuments = 600;  // more than one build step takes at once

ValueMap indexBuildItem(int i) {
    ValueMap data{{u"team"_s, i % 3 ? u"red"_s : u"blue"_s},
                  {u"n"_s, i % 17},
                  {u"tags"_s, ValueList{i % 2 ? u"x"_s : u"y"_s, i % 5}},
                  {u"m"_s, ValueMap{{u"x"_s, i % 4}}},
                  {u"untouched"_s, i}};
    if (i % 7 == 0) data.remove(u"n");
    return data;
}

struct IndexBuildCase {
    const char* name;
};

CoreQuery indexBuildQuery(bool group) {
    CoreQuery query;
    if (group)
        query.collectionGroup = u"items"_s;
    else
        query.collectionPath = u"items"_s;
    return query;
}

void indexBuildWhere(CoreQuery& query, const QString& field, Operator op, const Value& operand) {
    query.filters.push_back(*makeFilter(field, op, operand, query.collectionPath));
}

class IndexBuildTest : public ::testing::TestWithParam<std::tuple<IndexBuildCase, bool>> {
protected:
    QString path() const { return dir_.filePath(u"documents.sqlite"_s); }

    // Every new index of a collection bigger than `buildAtOnceRows` is built in the
    // background: none is built at once unless a test asks for it.
    std::unique_ptr<LocalStore> open(std::vector<IndexDefinition> indexes = {}, qint64 buildAtOnceRows = 0) {
        auto store = LocalStore::open(path(), std::move(indexes), buildAtOnceRows);
        EXPECT_TRUE(store) << store.error().message.toStdString();
        return store ? std::move(*store) : nullptr;
    }

    void put(LocalStore& store, const QString& documentPath, const ValueMap& data) {
        const qint64 version = store.nextVersion();
        auto document = std::make_shared<const Document>(Document{documentPath, data, version});
        ASSERT_TRUE(store.commit({{documentPath, document}}));
        paths_.insert(documentPath);
    }
    void remove(LocalStore& store, const QString& documentPath) {
        ASSERT_TRUE(store.commit({{documentPath, nullptr}}));
        paths_.remove(documentPath);
    }

    void seed(LocalStore& store) {
        std::vector<LocalStore::Write> writes;
        const qint64 version = store.nextVersion();
        for (int i = 0; i < kIndexBuildDocuments; ++i) {
            for (const QString& documentPath : {u"items/d%1"_s.arg(i, 4, 10, QChar(u'0')),
                                                u"accounts/a%1/items/d%2"_s.arg(i % 2).arg(i, 4, 10, QChar(u'0'))}) {
                if (documentPath.startsWith(u"accounts") && i % 4) continue;
                writes.push_back({documentPath, std::make_shared<const Document>(
                                                    Document{documentPath, indexBuildItem(i), version})});
                paths_.insert(documentPath);
            }
        }
        ASSERT_TRUE(store.commit(writes));
    }

    // The query's answer from the store, and from the pure query over every document.
    void expectSameAsPure(LocalStore& store, const CoreQuery& query, const char* when) {
        std::vector<DocumentPtr> all;
        for (const QString& documentPath : paths_) {
            auto document = store.get(documentPath);
            ASSERT_TRUE(document && *document) << documentPath.toStdString();
            all.push_back(*document);
        }
        QStringList want;
        for (const auto& d : query.run(all)) want.append(d->path);
        auto result = store.runQuery(query);
        ASSERT_TRUE(result) << result.error().message.toStdString();
        QStringList got;
        for (const auto& d : *result) got.append(d->path);
        EXPECT_EQ(got, want) << when;
        EXPECT_FALSE(want.isEmpty()) << when;
    }

    // Rows stored under indexes named `name`, and the documents in the file.
    qint64 count(const char* sql, const QString& name = {}) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QByteArray bound = name.toUtf8();
        if (!name.isEmpty()) sqlite3_bind_text(s, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
        const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
    qint64 entries(const QString& name) {
        return count("SELECT count(*) FROM index_entries WHERE scope IN (SELECT id FROM index_scopes WHERE name = ?1)",
                     name);
    }
    // Where the one build under way has reached (its collection's number and the last
    // id indexed); empty when none is under way.
    QString buildCursor() {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT cursor FROM index_states WHERE built = 0", -1, &s, nullptr);
        QString cursor;
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            cursor = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return cursor;
    }
    qint64 fieldEntries() {
        return count(
            "SELECT count(*) FROM index_entries WHERE scope IN"
            " (SELECT id FROM index_scopes WHERE substr(name, 1, 1) <> '#')");
    }

    QTemporaryDir dir_;
    QSet<QString> paths_;
};

// A cursor "number/id" as a pair that orders as the build goes.
std::pair<qint64, QString> indexBuildCursorOrder(const QString& cursor) {
    return {cursor.section(u'/', 0, 0).toLongLong(), cursor.section(u'/', 1)};
}

const IndexBuildCase kIndexBuildCases[] = {
    {"equality"}, {"range_ordered_limited"}, {"array_contains"}, {"nested_order"}};

CoreQuery indexBuildCaseQuery(const std::string& name, bool group) {
    CoreQuery query = indexBuildQuery(group);
    if (name == "equality") {
        indexBuildWhere(query, u"team"_s, Operator::Equal, u"blue"_s);
    } else if (name == "range_ordered_limited") {
        indexBuildWhere(query, u"n"_s, Operator::GreaterThanOrEqual, 3);
        query.explicitOrderBy.push_back({u"n"_s, Direction::Descending});
        query.limit = 40;
    } else if (name == "array_contains") {
        indexBuildWhere(query, u"tags"_s, Operator::ArrayContains, 4);
    } else {
        query.explicitOrderBy.push_back({u"m.x"_s, Direction::Ascending});
        query.limit = 30;
    }
    return query;
}

// The first query needs an index the file does not have: it reads the documents and
// starts the build; writes during the build (before and after where it has reached, a
// deletion, a new document) and a restart in the middle of it leave the index whole.
TEST_P(IndexBuildTest, AFieldsIndexIsBuiltFromItsFirstQueryOn) {
    const auto& [testCase, group] = GetParam();
    const CoreQuery query = indexBuildCaseQuery(testCase.name, group);
    QString cursorBefore;
    {
        auto store = open();
        ASSERT_TRUE(store);
        seed(*store);
        EXPECT_FALSE(store->hasIndexWork());
        EXPECT_EQ(fieldEntries(), 0) << "no field is indexed before a query names it";

        expectSameAsPure(*store, query, "before the build");
        ASSERT_TRUE(store->hasIndexWork());
        ASSERT_TRUE(store->indexStep(std::chrono::milliseconds(0)));
        EXPECT_TRUE(store->hasIndexWork()) << "one step indexes a part of the documents";
        cursorBefore = buildCursor();
        EXPECT_FALSE(cursorBefore.isEmpty());

        put(*store, u"items/d0001"_s, indexBuildItem(4));  // behind the build
        put(*store, u"items/d0590"_s, indexBuildItem(3));  // ahead of it
        put(*store, u"items/e0000"_s, indexBuildItem(5));  // new
        remove(*store, u"items/d0003"_s);
        put(*store, u"accounts/a0/items/d0004"_s, indexBuildItem(0));
        expectSameAsPure(*store, query, "during the build");
    }
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->hasIndexWork()) << "the build goes on after a restart";
    EXPECT_EQ(buildCursor(), cursorBefore) << "from where it was";
    ASSERT_TRUE(store->indexStep(std::chrono::milliseconds(0)));
    EXPECT_GT(indexBuildCursorOrder(buildCursor()), indexBuildCursorOrder(cursorBefore))
        << "the step after the restart goes on from there, not from the start";
    put(*store, u"items/d0002"_s, indexBuildItem(0));
    ASSERT_TRUE(store->finishIndexWork());
    EXPECT_FALSE(store->hasIndexWork());
    EXPECT_GT(fieldEntries(), 0);
    EXPECT_EQ(entries(u"=untouched"_s), 0);
    expectSameAsPure(*store, query, "after the build");
    put(*store, u"items/d0005"_s, indexBuildItem(1));
    remove(*store, u"items/d0006"_s);
    expectSameAsPure(*store, query, "after writes to the built index");
}

// A collection small enough has its index built by the query that first needs it, which
// then reads the index: nothing is left to build, and no later query reads the documents.
TEST_P(IndexBuildTest, ASmallCollectionsIndexIsBuiltByItsFirstQuery) {
    const auto& [testCase, group] = GetParam();
    const CoreQuery query = indexBuildCaseQuery(testCase.name, group);
    auto store = open({}, LocalStore::kBuildAtOnceRows);
    ASSERT_TRUE(store);
    seed(*store);
    expectSameAsPure(*store, query, "the first query");
    EXPECT_FALSE(store->hasIndexWork()) << "the index was built at once";
    EXPECT_GT(fieldEntries(), 0);
    EXPECT_EQ(buildCursor(), QString());
    put(*store, u"items/d0001"_s, indexBuildItem(4));
    remove(*store, u"items/d0003"_s);
    expectSameAsPure(*store, query, "after writes");
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexBuildTest,
                         ::testing::Combine(::testing::ValuesIn(kIndexBuildCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_group" : "_collection");
                         });

IndexDefinition teamThenNumber() {
    return {u"items"_s, {{u"team"_s, Direction::Ascending}, {u"n"_s, Direction::Ascending}}};
}

CoreQuery teamByNumber() {
    CoreQuery query = indexBuildQuery(false);
    indexBuildWhere(query, u"team"_s, Operator::Equal, u"red"_s);
    query.explicitOrderBy.push_back({u"n"_s, Direction::Ascending});
    query.limit = 25;
    return query;
}

// Writes at `path` a file of the former format (2), where every field had its index:
// 600 documents of "items", the fields "team" and "n" indexed, and the composite index
// `declared` built. Adds the documents' paths to `paths`.
void writeFormerFormatFile(const QString& path, const IndexDefinition& declared, QSet<QString>& paths) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(
                db,
                "PRAGMA journal_mode=WAL;"
                "CREATE TABLE documents (path TEXT PRIMARY KEY NOT NULL, parent TEXT NOT NULL,"
                " collection_id TEXT NOT NULL, data BLOB NOT NULL, version INTEGER NOT NULL,"
                " ttl_seconds INTEGER) WITHOUT ROWID;"
                "CREATE INDEX documents_by_parent ON documents(parent);"
                "CREATE INDEX documents_by_group ON documents(collection_id);"
                "CREATE INDEX documents_by_ttl ON documents(ttl_seconds) WHERE ttl_seconds IS NOT NULL;"
                "CREATE TABLE index_scopes (id INTEGER PRIMARY KEY, parent TEXT NOT NULL,"
                " name TEXT NOT NULL, UNIQUE (parent, name));"
                "CREATE TABLE index_entries (scope INTEGER NOT NULL, value BLOB NOT NULL,"
                " doc_id TEXT NOT NULL, PRIMARY KEY (scope, value, doc_id)) WITHOUT ROWID;"
                "CREATE INDEX index_scopes_by_name ON index_scopes(name);"
                "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value);"
                "INSERT INTO index_scopes VALUES (1, 'items', '=team'), (2, 'items', '=n'), (3, 'items', 'declared');",
                nullptr, nullptr, nullptr),
            SQLITE_OK)
            << sqlite3_errmsg(db);
        const QByteArray declaredName = declared.name().toUtf8();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "UPDATE index_scopes SET name = ?1 WHERE id = 3", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, declaredName.constData(), -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* document = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO documents VALUES (?1, 'items', 'items', ?2, 7, NULL)", -1, &document,
                           nullptr);
        sqlite3_stmt* entry = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO index_entries VALUES (?1, ?2, ?3)", -1, &entry, nullptr);
        auto addEntry = [&](int scope, const QByteArray& key, const QByteArray& id) {
            sqlite3_bind_int(entry, 1, scope);
            sqlite3_bind_blob(entry, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(entry), SQLITE_DONE);
            sqlite3_reset(entry);
        };
        for (int i = 0; i < kIndexBuildDocuments; ++i) {
            const ValueMap data = indexBuildItem(i);
            const QByteArray id = u"d%1"_s.arg(i, 4, 10, QChar(u'0')).toUtf8();
            const QByteArray documentPath = "items/" + id;
            const QByteArray blob = encodeDocument(data);
            sqlite3_bind_text(document, 1, documentPath.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(document, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(document), SQLITE_DONE);
            sqlite3_reset(document);
            paths.insert(QString::fromUtf8(documentPath));
            addEntry(1, indexValue(*data.find(u"team")), id);
            if (const Value* n = data.find(u"n")) {
                addEntry(2, indexValue(*n), id);
                QByteArray key;
                appendIndexValue(key, *data.find(u"team"));
                appendIndexValue(key, *n);
                addEntry(3, key, id);
            }
        }
        sqlite3_finalize(document);
        sqlite3_finalize(entry);
        sqlite3_stmt* meta = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO meta VALUES ('last_version', 7), ('open', 0), ('indexes', ?1)", -1, &meta,
                           nullptr);
        sqlite3_bind_text(meta, 1, declaredName.constData(), -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(meta), SQLITE_DONE);
        sqlite3_finalize(meta);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
}

using IndexDeclarationTest = IndexBuildTest;

// Opening with a declared index the file lacks does not build it first: queries answer
// at once, and the index is built after; dropping the declaration removes its entries.
TEST_F(IndexDeclarationTest, ANewDeclaredIndexIsBuiltAfterOpeningAndADroppedOneRemoved) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        seed(*store);
    }
    const QString name = teamThenNumber().name();
    {
        auto store = open({teamThenNumber()});
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->hasIndexWork());
        EXPECT_EQ(entries(name), 0) << "opening did not wait for the build";
        expectSameAsPure(*store, teamByNumber(), "before the build");
        put(*store, u"items/d0002"_s, indexBuildItem(1));
        ASSERT_TRUE(store->finishIndexWork());
        EXPECT_GT(entries(name), 0);
        expectSameAsPure(*store, teamByNumber(), "after the build");
    }
    {
        auto store = open({teamThenNumber()});
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->hasIndexWork()) << "a built index is not built again";
    }
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->finishIndexWork());
    EXPECT_EQ(entries(name), 0);
    expectSameAsPure(*store, teamByNumber(), "without the declaration");
}

// The store's thread builds what opening and queries started, between its jobs, with
// no call that asks for it: a new declared index, and a field's index after its first
// query.
TEST_F(IndexDeclarationTest, TheStoresThreadBuildsIndexesBetweenItsJobs) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        seed(*store);
    }
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = {teamThenNumber()};
    options.buildAtOnceRows = 0;
    auto opened = Firestore::open(path(), options);
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    auto result = testing_support::run((*opened)->collection(u"items"_s).where(u"untouched"_s, u"==", 5).get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 1);
    qint64 withNumber = 0;  // the documents the declared index holds: those with "n"
    for (int i = 0; i < kIndexBuildDocuments; ++i)
        if (i % 7) withNumber += i % 4 ? 1 : 2;
    EXPECT_TRUE(testing_support::processEventsUntil([&] {
        return entries(u"=untouched"_s) == qint64(paths_.size()) && entries(teamThenNumber().name()) == withNumber;
    })) << entries(u"=untouched"_s)
        << " of " << paths_.size();
    opened->reset();
    auto store = open({teamThenNumber()});
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->hasIndexWork());
}

// A file of the former format, where every field had its index: it opens with every
// document, keeps its declared index and the entries of the fields declared to be kept,
// answers at once from them with nothing left to build, and drops the other fields'.
TEST_F(IndexDeclarationTest, AFileOfTheFormerFormatKeepsEveryDocumentAndItsDeclaredIndex) {
    const IndexDefinition declared = teamThenNumber();
    const IndexDefinition keptField{u"items"_s, {{u"team"_s, Direction::Ascending}}};
    writeFormerFormatFile(path(), declared, paths_);
    const qint64 declaredEntries = entries(declared.name());
    ASSERT_GT(declaredEntries, 0);

    auto store = open({declared, keptField});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->nextVersion(), 8);
    EXPECT_EQ(count("SELECT count(*) FROM documents"), kIndexBuildDocuments);
    EXPECT_EQ(entries(declared.name()), declaredEntries) << "the declared index is kept, not built again";
    EXPECT_EQ(entries(u"=team"_s), kIndexBuildDocuments) << "the declared field's entries are kept";
    EXPECT_FALSE(store->hasIndexWork()) << "nothing the queries use is left to build";
    CoreQuery byTeam = indexBuildQuery(false);
    indexBuildWhere(byTeam, u"team"_s, Operator::Equal, u"blue"_s);
    expectSameAsPure(*store, teamByNumber(), "after opening");
    expectSameAsPure(*store, byTeam, "after opening");
    ASSERT_TRUE(store->finishIndexWork());
    EXPECT_EQ(entries(u"=n"_s), 0) << "no query asked for it";
    EXPECT_EQ(count("SELECT count(*) FROM index_scopes WHERE substr(name, 1, 1) = '-'"), 0)
        << "dropped scopes are gone";
    expectSameAsPure(*store, teamByNumber(), "after the old entries are gone");
    expectSameAsPure(*store, byTeam, "after the old entries are gone");
    store.reset();
    store = open({declared, keptField});
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->hasIndexWork());
    EXPECT_EQ(count("SELECT count(*) FROM documents"), kIndexBuildDocuments);
}

// The conversion of a file of the former format, ended by a kill at a point of its
// progress (before the copy, after the documents, during the index entries, after the
// new file took the name): nothing is lost, and the next open finishes the conversion.
class FormerFormatKillTest : public IndexBuildTest {};

// The process that converts is a child of the test's, ended without any clean-up as a
// kill -9 ends it, once the conversion reports `killAt` percent.
TEST_F(FormerFormatKillTest, AKillAtAnyPointOfTheConversionLosesNothingAndTheNextOpenFinishesIt) {
    const IndexDefinition declared = teamThenNumber();
    const IndexDefinition keptField{u"items"_s, {{u"team"_s, Direction::Ascending}}};
    CoreQuery byTeam = indexBuildQuery(false);
    indexBuildWhere(byTeam, u"team"_s, Operator::Equal, u"blue"_s);
    for (const int killAt : {0, 40, 85, 100}) {
        SCOPED_TRACE(killAt);
        const QString file = path();
        for (const auto& suffix : {u""_s, u"-wal"_s, u"-shm"_s, u".converting"_s}) QFile::remove(file + suffix);
        paths_.clear();
        writeFormerFormatFile(file, declared, paths_);
        std::vector<int> heard;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto opened = LocalStore::open(file, {declared, keptField}, 0, [killAt](int percent) {
                if (percent >= killAt) ::_exit(0);
            });
            ::_exit(opened ? 3 : 4);  // not killed: the point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the conversion reached the kill point";
        if (killAt < 100) {
            EXPECT_EQ(count("PRAGMA user_version"), 2) << "the former file is left as it was";
        }

        auto store = LocalStore::open(file, {declared, keptField}, 0, [&](int percent) { heard.push_back(percent); });
        ASSERT_TRUE(store) << store.error().message.toStdString();
        if (killAt < 100) {
            // The copy, then the declared fields' check: each from 0 to 100.
            ASSERT_FALSE(heard.empty()) << "converted again";
            EXPECT_EQ(heard.front(), 0);
            EXPECT_EQ(heard.back(), 100);
            EXPECT_EQ(std::count(heard.begin(), heard.end(), 100), 2);
        }
        EXPECT_FALSE(QFileInfo::exists(file + u".converting"_s));
        EXPECT_EQ(count("SELECT count(*) FROM documents"), kIndexBuildDocuments);
        EXPECT_EQ(count("PRAGMA user_version"), 5);
        EXPECT_GT(entries(declared.name()), 0);
        EXPECT_EQ(entries(u"=team"_s), kIndexBuildDocuments);
        EXPECT_FALSE((*store)->hasIndexWork());
        expectSameAsPure(**store, teamByNumber(), "after the conversion");
        expectSameAsPure(**store, byTeam, "after the conversion");
    }
}

// A file of the format before the declared fields, whose open is killed after the first
// declared field is built: the next open keeps what was built and builds the rest.
TEST_F(FormerFormatKillTest, AKillWhileTheDeclaredFieldsAreBuiltLosesNothingAndTheNextOpenGoesOn) {
    const IndexDefinition keptTeam{u"items"_s, {{u"team"_s, Direction::Ascending}}};
    const IndexDefinition keptNumber{u"items"_s, {{u"n"_s, Direction::Ascending}}};
    {
        auto store = open();
        ASSERT_TRUE(store);
        seed(*store);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=3", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto opened = LocalStore::open(path(), {keptTeam, keptNumber}, 0, [](int percent) {
            if (percent >= 50) ::_exit(0);  // the first field built, the second not begun
        });
        ::_exit(opened ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(count("PRAGMA user_version"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM index_states WHERE built = 1 AND name IN ('=team', '=n')"), 1)
        << "the first field's build was kept";

    auto store = open({keptTeam, keptNumber});
    ASSERT_TRUE(store);
    EXPECT_EQ(count("PRAGMA user_version"), 5);
    EXPECT_FALSE(store->hasIndexWork());
    EXPECT_EQ(entries(u"=team"_s), qint64(paths_.size()));
    CoreQuery byNumber = indexBuildQuery(false);
    indexBuildWhere(byNumber, u"n"_s, Operator::Equal, 3);
    CoreQuery byTeam = indexBuildQuery(false);
    indexBuildWhere(byTeam, u"team"_s, Operator::Equal, u"blue"_s);
    expectSameAsPure(*store, byNumber, "after the build went on");
    expectSameAsPure(*store, byTeam, "after the build went on");
}

// A field declared to be kept is indexed from the file's first document on, and one
// declared later over a big collection is built in the background; either way a query
// on it asks for no other build.
TEST_F(IndexDeclarationTest, ADeclaredFieldIsIndexedFromTheStart) {
    const IndexDefinition keptTeam{u"items"_s, {{u"team"_s, Direction::Ascending}}};
    const IndexDefinition keptTags{u"items"_s, {{u"tags"_s, Direction::Ascending}}, 0};
    CoreQuery byTeam = indexBuildQuery(true);
    indexBuildWhere(byTeam, u"team"_s, Operator::Equal, u"blue"_s);
    CoreQuery byTag = indexBuildQuery(false);
    indexBuildWhere(byTag, u"tags"_s, Operator::ArrayContains, 4);
    {
        auto store = open({keptTeam});
        ASSERT_TRUE(store);
        seed(*store);
        EXPECT_EQ(entries(u"=team"_s), qint64(paths_.size()));
        EXPECT_FALSE(store->hasIndexWork());
        expectSameAsPure(*store, byTeam, "from the start");
        EXPECT_FALSE(store->hasIndexWork()) << "the query found its index";
    }
    {
        auto store = open({keptTeam, keptTags});
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->hasIndexWork()) << "the new declaration is built after opening";
        expectSameAsPure(*store, byTag, "before its build");
        ASSERT_TRUE(store->finishIndexWork());
        EXPECT_GT(entries(u"[tags"_s), 0);
        expectSameAsPure(*store, byTag, "after its build");
    }
    // Small enough, a collection has a new declaration's index built while opening.
    const IndexDefinition keptNumber{u"items"_s, {{u"n"_s, Direction::Ascending}}};
    auto store = open({keptTeam, keptTags, keptNumber}, LocalStore::kBuildAtOnceRows);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->hasIndexWork());
    EXPECT_GT(entries(u"=n"_s), 0);
}

// A file of the format before the fields were declared, whose declared fields' builds
// had not ended (they went on in the background, while the queries on them read whole
// collections), has them built when it is opened; a later file needs none of that.
TEST_F(IndexDeclarationTest, AFileOfTheLastFormatHasItsDeclaredFieldsBuiltWhenOpened) {
    const IndexDefinition keptTeam{u"items"_s, {{u"team"_s, Direction::Ascending}}};
    CoreQuery byTeam = indexBuildQuery(false);
    indexBuildWhere(byTeam, u"team"_s, Operator::Equal, u"blue"_s);
    {
        auto store = open();
        ASSERT_TRUE(store);
        seed(*store);
        expectSameAsPure(*store, byTeam, "before the build");
        ASSERT_TRUE(store->indexStep(std::chrono::milliseconds(0)));
        ASSERT_TRUE(store->hasIndexWork());
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=3", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = open({keptTeam});
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->hasIndexWork()) << "the declared field was built while opening";
    EXPECT_EQ(entries(u"=team"_s), qint64(paths_.size()));
    EXPECT_EQ(count("PRAGMA user_version"), 5);
    expectSameAsPure(*store, byTeam, "after opening");
}

}  // namespace
