#include "platform/firestore/firestore.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/value_codec.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

using testing_support::run;

class TruncatedFileTest : public ::testing::TestWithParam<int> {};

TEST_P(TruncatedFileTest, IsDataLossNotANewStore) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(GetParam(), 'S'));
    file.close();
    auto opened = Firestore::open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"data-loss"_s);
    EXPECT_TRUE(opened.error().message.contains(path));
    auto inBackground = run(Firestore::openInBackground(path, {}));
    ASSERT_FALSE(inBackground);
    EXPECT_EQ(inBackground.error().code, u"data-loss"_s);
    EXPECT_EQ(QFile(path).size(), GetParam());  // left as found
}

INSTANTIATE_TEST_SUITE_P(Sizes, TruncatedFileTest, ::testing::Values(0, 1));

bool execute(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TEST(StoreOpenTest, OpeningInTheBackgroundGivesAStoreForThisThread) {
    QTemporaryDir dir;
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    auto opened = run(Firestore::openInBackground(dir.filePath(u"documents.sqlite"_s), options));
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    EXPECT_EQ((*opened)->thread(), QThread::currentThread());
    ASSERT_TRUE(run((*opened)->doc(u"a/b"_s).set(ValueMap{{u"n"_s, 1}})));
    EXPECT_TRUE(run((*opened)->doc(u"a/b"_s).get())->exists());
}

TEST(StoreOpenTest, TheFileIsCheckedOnlyAfterAnUncleanClose) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_FALSE((*store)->wasChecked());  // a new file
        const qint64 version = (*store)->nextVersion();
        auto document = std::make_shared<const Document>(Document{u"a/b"_s, ValueMap{{u"n"_s, 1}}, version});
        ASSERT_TRUE((*store)->commit({{u"a/b"_s, document}}));
    }
    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_FALSE((*store)->wasChecked());
        EXPECT_EQ((*store)->nextVersion(), 2);  // the last version comes from the meta row
    }
    // A program that crashes never closes its store.
    auto crashed = LocalStore::open(path);
    ASSERT_TRUE(crashed);
    (void)crashed->release();
    auto store = LocalStore::open(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE((*store)->wasChecked());
}

TEST(StoreOpenTest, AFileWithoutIndexesIsIndexedOnceAndAnswersQueries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    // The first format: documents only.
    ASSERT_TRUE(execute(path,
                        "CREATE TABLE documents (path TEXT PRIMARY KEY NOT NULL, parent TEXT NOT NULL,"
                        " collection_id TEXT NOT NULL, data BLOB NOT NULL, version INTEGER NOT NULL,"
                        " ttl_seconds INTEGER) WITHOUT ROWID; PRAGMA user_version=1;"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    for (int i = 0; i < 5; ++i) {
        const QByteArray blob = encodeDocument(ValueMap{{u"n"_s, i}, {u"team"_s, i % 2 ? u"red"_s : u"blue"_s}});
        const QByteArray docPath = u"players/p%1"_s.arg(i).toUtf8();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO documents VALUES (?1, 'players', 'players', ?2, ?3, NULL)", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, docPath.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(s, 2, blob.constData(), int(blob.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 3, 10 + i);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);

    auto store = LocalStore::open(path);
    ASSERT_TRUE(store) << store.error().message.toStdString();
    EXPECT_EQ((*store)->nextVersion(), 15);
    CoreQuery query;
    query.collectionPath = u"players"_s;
    query.filters.push_back(*makeFilter(u"team"_s, Operator::Equal, u"red"_s, query.collectionPath));
    query.explicitOrderBy.push_back({u"n"_s, Direction::Descending});
    auto result = (*store)->runQuery(query);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0]->path, u"players/p3"_s);
    EXPECT_EQ((*result)[1]->path, u"players/p1"_s);
}

}  // namespace
