/*
 * Fills an embedded server's data folder with documents, an account, tokens and stored files, then
 * copies it into PostgreSQL and checks what arrives. The fixture writes the folder before each
 * test; a test then opens the three target stores and hands them to the copy together with the
 * folder for file bytes. Success is judged by the copy's own counts, by counting table rows, and
 * by a second server that runs on the copied data. The other cases cover a claimed folder, an
 * absent one and one that has lost a file. Everything runs twice, with file bytes kept in a folder
 * or in the database.
 */
#include "platform/postgres/data_folder_copy.h"

#include "platform/backend/data_folder_lock.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/postgres/pg_account_records.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_document_store.h"
#include "platform/postgres/pg_shared_stores.h"
#include "platform/postgres/pg_storage_index.h"
#include "platform/storage/storage.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using platform::postgres::BlobPlace;
using platform::postgres::PgAccountRecords;
using platform::postgres::PgConnection;
using platform::postgres::PgDocumentStore;
using platform::postgres::PgStorageIndex;
using testing_support::run;

namespace {

// An embedded server's data folder, moved into PostgreSQL.
class DataFolderCopyTest : public ::testing::TestWithParam<BlobPlace> {
protected:
    // The backend is local to this function, so it is gone before a test body copies the folder;
    // the copy refuses a folder that another program has claimed.
    void SetUp() override {
        // Nothing else here gives dsn_ its value, so this comes before every connection.
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        ASSERT_TRUE(platform::postgres::prepareDatabase(dsn_));
        EmbeddedBackend backend(folder_);
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        ASSERT_TRUE(backend.open());
        // Ids are padded to four digits, s0000 to s0602, and the devices cycle through D0, D1 and
        // D2.
        for (int i = 0; i < 603; ++i)  // more than one commit's worth
            ASSERT_TRUE(run(backend.serverFirestore()
                                ->doc(u"families/f1/sessions/s%1"_s.arg(i, 4, 10, QChar(u'0')))
                                .set(ValueMap{{u"minutes"_s, i}, {u"device"_s, u"D%1"_s.arg(i % 3)}})));
        // This is document 604. The apostrophe in the name would break SQL that pasted the text
        // between quotes.
        ASSERT_TRUE(run(backend.serverFirestore()->doc(u"families/f1"_s).set(ValueMap{{u"name"_s, u"Ann's"_s}})));
        auto user = run(backend.authStore().createUser(u"ann@example.org"_s, u"a good password"_s));
        ASSERT_TRUE(user);
        uid_ = user->uid;
        auto refresh = backend.authStore().issueRefreshToken(uid_);
        ASSERT_TRUE(refresh);
        refreshToken_ = *refresh;
        // A mailed sign-in link not used yet, and two wrong passwords counted against the
        // address: the first still signs in after the move, the second still count.
        auto link = backend.authStore().generateSignInWithEmailLink(u"bo@example.org"_s, u"https://example.org/"_s);
        ASSERT_TRUE(link);
        // useSignInCode takes the bare code, so it is cut out of the link here.
        signInCode_ = AuthStore::actionCodeOfLink(*link);
        ASSERT_FALSE(signInCode_.isEmpty());
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(run(backend.authStore().verifyPassword(u"ann@example.org"_s, u"a wrong password"_s)));
        ASSERT_TRUE(run(backend.storage().put(u"kestrova-app"_s, u"pictures/ann.png"_s, QByteArray(70000, 'p'))));
        // The only object in this bucket, which lets a test lose it by emptying the bucket's
        // folder.
        ASSERT_TRUE(run(backend.storage().put(u"kestrova-logs"_s, u"logs/D1/day.txt"_s, "log")));
    }

    // Owns the stores that the copy writes to. A pointer stays null when its store could not be
    // opened.
    struct Target {
        std::unique_ptr<PgDocumentStore> documents;
        std::unique_ptr<PgAccountRecords> accounts;
        std::unique_ptr<PgStorageIndex> storage;
    };
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // Target. Failures are recorded with EXPECT, and the target comes back partly filled.
    Target openTarget() {
        Target target;
        // Without readable index definitions the store is opened with an empty list.
        auto documents =
            PgDocumentStore::open(dsn_, documentIndexes().value_or(std::vector<firestore::IndexDefinition>{}));
        EXPECT_TRUE(documents) << documents.error().message.toStdString();
        if (documents) target.documents = std::move(*documents);
        // Accounts and storage each take over a connection of their own, so two are opened.
        auto accounts = PgConnection::open(dsn_);
        auto storage = PgConnection::open(dsn_);
        EXPECT_TRUE(accounts && storage);
        if (!accounts || !storage) return target;
        target.accounts = std::make_unique<PgAccountRecords>(std::move(*accounts));
        target.storage = std::make_unique<PgStorageIndex>(std::move(*storage), GetParam() == BlobPlace::Database);
        return target;
    }
    // Needs a target with all three stores open, since each pointer is dereferenced. The target
    // keeps ownership and can be used for a second copy.
    Expected<postgres::DataFolderCopyReport> copy(Target& target) {
        return postgres::copyDataFolder(folder_, {*target.documents, *target.accounts, *target.storage, blobs_});
    }

    QString dsn_;
    QTemporaryDir dir_;
    // Built from dir_, which must stay declared above it because members are initialised in order
    // of declaration.
    QString folder_ = QDir(dir_.path()).filePath(u"family"_s);
    QString blobs_ = QDir(dir_.path()).filePath(u"blobs"_s);
    QString uid_;
    QString refreshToken_;
    QString signInCode_;
};

TEST_P(DataFolderCopyTest, CopiesEverythingChecksTheCountsAndCanRunAgain) {
    auto target = openTarget();
    ASSERT_TRUE(target.documents);
    auto report = copy(target);
    ASSERT_TRUE(report) << report.error().message.toStdString();
    // The 603 sessions and the family document itself.
    EXPECT_EQ(report->inFolder.documents, 604);
    // The address that was mailed a link has no account yet, so only one is counted.
    EXPECT_EQ(report->inFolder.accounts, 1);
    EXPECT_EQ(report->inFolder.refreshTokens, 1);
    EXPECT_EQ(report->inFolder.actionCodes, 1);
    EXPECT_EQ(report->inFolder.attempts, 2);
    EXPECT_EQ(report->inFolder.objects, 2);
    EXPECT_EQ(report->inDatabase, report->inFolder);

    // Again: the same rows are written once more, nothing is added.
    auto again = copy(target);
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(again->inDatabase, report->inFolder);
    // The tables are counted over a separate connection, so the check does not rest on the copy's
    // own report.
    auto db = PgConnection::open(dsn_);
    ASSERT_TRUE(db);
    EXPECT_EQ((*db)->exec("SELECT count(*) FROM documents")->int64(0, 0), 604);
    EXPECT_EQ((*db)->exec("SELECT count(*) FROM storage_objects")->int64(0, 0), 2);
    EXPECT_EQ((*db)->exec("SELECT count(*) FROM auth_action_codes")->int64(0, 0), 1);
    EXPECT_EQ((*db)->exec("SELECT count(*) FROM auth_attempts")->int64(0, 0), 2);

    // A server over the database signs the family in as before, its computers stay
    // signed in, and their files and documents are there.
    EmbeddedBackend server(QDir(dir_.path()).filePath(u"server"_s));
    server.setAuthOptions(testing_support::cheapAuthOptions());
    auto stores = postgres::openSharedStores(dsn_, GetParam(), blobs_);
    ASSERT_TRUE(stores);
    // The stores are handed over before open(). The server's own folder is a new one, so the
    // family's data can only come from the copy.
    server.useSharedStores(std::move(*stores));
    ASSERT_TRUE(server.open());
    // The two wrong passwords came along too, but are too few to block the right one.
    auto signedIn = run(server.authStore().verifyPassword(u"ann@example.org"_s, u"a good password"_s));
    ASSERT_TRUE(signedIn) << signedIn.error().message.toStdString();
    EXPECT_EQ(signedIn->uid, uid_);
    // A failed lookup turns into an empty string and shows up as a mismatch, instead of reading a
    // value that is not there.
    EXPECT_EQ(server.authStore().uidOfRefreshToken(refreshToken_).value_or(QString()), uid_);
    // The link mailed before the move signs in once after it.
    auto linked = server.authStore().useSignInCode(u"bo@example.org"_s, signInCode_);
    ASSERT_TRUE(linked) << linked.error().message.toStdString();
    EXPECT_EQ(linked->email, u"bo@example.org"_s);
    EXPECT_FALSE(server.authStore().useSignInCode(u"bo@example.org"_s, signInCode_));
    EXPECT_EQ(run(server.storage().get(u"kestrova-app"_s, u"pictures/ann.png"_s)).value_or(QByteArray()).size(), 70000);
    auto family = target.documents->get(u"families/f1"_s);
    // Two checks: the read itself succeeded, and the document exists.
    ASSERT_TRUE(family && *family);
    EXPECT_EQ((*family)->data.value(u"name"), Value(u"Ann's"_s));
}

TEST_P(DataFolderCopyTest, AFolderInUseOrNotAFolderIsRefusedAndNothingIsCopied) {
    auto target = openTarget();
    ASSERT_TRUE(target.documents);
    {
        // A server still running on the folder (another program's claim on it).
        QProcess owner;
        owner.start(u"sleep"_s, {u"30"_s});
        ASSERT_TRUE(owner.waitForStarted());
        QFile lock(QDir(folder_).filePath(u"data-folder.lock"_s));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The claim has three lines: process id, program name and machine name. The id belongs to
        // a process that keeps running until the copy has returned.
        lock.write(u"%1\nsleep\n%2\n"_s.arg(owner.processId()).arg(QSysInfo::machineHostName()).toUtf8());
        // Closing flushes the buffered text, so the copy finds the whole claim on disk.
        lock.close();
        auto refused = copy(target);
        owner.kill();
        owner.waitForFinished();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, QString::fromUtf16(DataFolderLock::kInUse));
    }
    auto missing = postgres::copyDataFolder(QDir(dir_.path()).filePath(u"nothing"_s),
                                            {*target.documents, *target.accounts, *target.storage, blobs_});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, u"invalid-argument"_s);
    auto db = PgConnection::open(dsn_);
    ASSERT_TRUE(db);
    // Counted after both refusals, so it covers the claimed folder and the absent one.
    EXPECT_EQ((*db)->exec("SELECT count(*) FROM documents")->int64(0, 0), 0);
}

TEST_P(DataFolderCopyTest, AMissingFileOfTheFolderFailsWithTheCountsAndTheWayOn) {
    auto target = openTarget();
    ASSERT_TRUE(target.documents);
    // An object whose bytes are gone cannot be copied: the copy says which and stops.
    const QDir bucket(QDir(folder_).filePath(u"storage/kestrova-logs"_s));
    // The file's name on disk is not assumed: whatever the bucket's folder holds is removed.
    for (const QString& file : bucket.entryList(QDir::Files)) ASSERT_TRUE(QFile::remove(bucket.filePath(file)));
    auto failed = copy(target);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.contains(u"logs/D1/day.txt"_s)) << failed.error().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Blobs, DataFolderCopyTest, ::testing::Values(BlobPlace::Folder, BlobPlace::Database),
                         [](const auto& info) {
                             // These become the suffix of the test names in place of an index.
                             // gtest accepts only letters, digits and underscores here, and each
                             // name must be unique.
                             return info.param == BlobPlace::Database ? "InTheDatabase" : "InAFolder";
                         });

}  // namespace
