#include "platform/firestore/firestore.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/value_codec.h"
#include "tests/support/store_damage.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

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
    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_TRUE((*store)->wasChecked());
        EXPECT_TRUE((*store)->needsCheck());  // the whole file waits for checkFile()
    }
    // Closed cleanly before its whole-file check ran: the next open checks again.
    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_TRUE((*store)->needsCheck());
        const auto verdict = LocalStore::checkFile(path);
        EXPECT_TRUE(verdict);
        (*store)->recordCheck(verdict);
        EXPECT_FALSE((*store)->needsCheck());
    }
    auto store = LocalStore::open(path);
    ASSERT_TRUE(store);
    EXPECT_FALSE((*store)->wasChecked());
    EXPECT_FALSE((*store)->needsCheck());
}

// A closed store of 300 documents of 400 bytes each: many pages.
void writeCheckedStore(const QString& path) {
    auto store = LocalStore::open(path);
    ASSERT_TRUE(store);
    std::vector<LocalStore::Write> writes;
    const qint64 version = (*store)->nextVersion();
    for (int i = 0; i < 300; ++i) {
        const QString documentPath = u"children/c%1"_s.arg(i, 3, 10, QChar(u'0'));
        writes.push_back(
            {documentPath, std::make_shared<const Document>(Document{
                               documentPath, ValueMap{{u"note"_s, QString(400, QChar(u'a' + i % 26))}}, version})});
    }
    ASSERT_TRUE((*store)->commit(writes));
}

// Overwrites page `page` (from 1) of the file with garbage.
bool damageStorePage(const QString& path, int page) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(qint64(page - 1) * 4096) &&
           file.write(QByteArray(4096, '\xee')) == 4096;
}

TEST(StoreOpenTest, AfterAnUncleanEndADamagedHeaderIsFoundAtOpenAndDeeperDamageByTheCheckThatFollows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    writeCheckedStore(path);
    ASSERT_TRUE(testing_support::markUncleanlyClosed(path));
    ASSERT_TRUE(testing_support::damageOneDocumentPage(path));  // the last leaf: no first read goes there

    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store) << store.error().message.toStdString();
        EXPECT_TRUE((*store)->needsCheck());
        const auto verdict = LocalStore::checkFile(path);
        ASSERT_FALSE(verdict);
        EXPECT_EQ(verdict.error().code, u"data-loss"_s);
        EXPECT_TRUE(verdict.error().message.contains(path));
        (*store)->recordCheck(verdict);
    }
    // Remembered: every later open reports it, so the start offers the salvage.
    auto reopened = LocalStore::open(path);
    ASSERT_FALSE(reopened);
    EXPECT_EQ(reopened.error().code, u"data-loss"_s);

    // The schema's page is read before anything else.
    QTemporaryDir other;
    const QString header = other.filePath(u"documents.sqlite"_s);
    writeCheckedStore(header);
    ASSERT_TRUE(testing_support::markUncleanlyClosed(header));
    ASSERT_TRUE(damageStorePage(header, 1));
    auto opened = LocalStore::open(header);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"data-loss"_s);
}

TEST(StoreOpenTest, TheCheckStopsWhenAskedAndDecidesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    writeCheckedStore(path);
    const std::atomic<bool> stop{true};
    const auto verdict = LocalStore::checkFile(path, &stop);
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().code, u"aborted"_s);
    auto store = LocalStore::open(path);
    ASSERT_TRUE(store);
    (*store)->recordCheck(verdict);  // no verdict on the file: nothing is marked
}

qint64 walBytes(const QString& path) { return QFileInfo(path + u"-wal"_s).size(); }

TEST(StoreOpenTest, TheLogStaysBoundedUnderListenersAndIsCutBackAfterALongRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    auto store = Firestore::open(path, options);
    ASSERT_TRUE(store);
    const QString note(2000, QChar(u'n'));
    // Commits of twenty documents of a page each, over and over the same 300.
    auto write = [&](int from, int commits) {
        for (int c = from; c < from + commits; ++c) {
            auto batch = (*store)->batch();
            for (int i = c * 20; i < c * 20 + 20; ++i)
                batch.set((*store)->doc(u"days/d%1"_s.arg(i % 300)), ValueMap{{u"i"_s, i}, {u"note"_s, note}});
            ASSERT_TRUE(run(batch.commit()));
        }
    };
    // Listeners read between the writes; none keeps a read open, so checkpoints go on.
    int heard = 0;
    auto listening = (*store)->collection(u"days"_s).snapshots([&](const Expected<QuerySnapshot>&) { ++heard; });
    auto document = (*store)->doc(u"days/d1"_s).snapshots([&](const Expected<DocumentSnapshot>&) { ++heard; });
    write(0, 80);
    EXPECT_GT(heard, 0);
    const qint64 checkpointed = 1100 * 4096;  // the automatic checkpoint at 1,000 pages, and a commit's pages
    EXPECT_LT(walBytes(path), checkpointed);

    // A reader that holds its snapshot for long (as the whole-file check does) keeps the
    // log from restarting: it grows meanwhile...
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM documents;", nullptr, nullptr, nullptr), SQLITE_OK);
    write(80, 120);
    EXPECT_GT(walBytes(path), checkpointed);
    // ...and once it ends, the next checkpoint empties it and it is cut back.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    write(200, 60);
    EXPECT_LT(walBytes(path), checkpointed);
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

namespace {

qint64 storeOpenUserVersion(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    const qint64 version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return version;
}

}  // namespace

// Documents are now written in a form a program of the file's last format cannot read:
// a file of that format is marked as the new one when opened (its documents still read),
// so that the older program refuses it as a newer version's rather than finding every
// new document damaged; and this program refuses a file of a format after its own.
TEST(StoreOpenTest, AFileOfTheLastFormatIsMarkedAsTheNewOneAndANewerOneIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store);
        const auto document =
            std::make_shared<const Document>(Document{u"items/a"_s, ValueMap{{u"n"_s, 7}}, (*store)->nextVersion()});
        ASSERT_TRUE((*store)->commit({{u"items/a"_s, document}}));
    }
    EXPECT_EQ(storeOpenUserVersion(path), 5);
    ASSERT_TRUE(execute(path, "PRAGMA user_version=4"));
    {
        auto store = LocalStore::open(path);
        ASSERT_TRUE(store);
        auto read = (*store)->get(u"items/a"_s);
        ASSERT_TRUE(read && *read);
        EXPECT_EQ((*read)->data, (ValueMap{{u"n"_s, 7}}));
    }
    EXPECT_EQ(storeOpenUserVersion(path), 5);
    ASSERT_TRUE(execute(path, "PRAGMA user_version=6"));
    auto newer = LocalStore::open(path);
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().code, u"failed-precondition"_s) << newer.error().message.toStdString();
}
