#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/http/http_host.h"
#include "platform/postgres/pg_account_records.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_shared_stores.h"
#include "platform/postgres/pg_storage_index.h"
#include "platform/postgres/schema_migrations.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/storage/storage.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/http_fetch.h"
#include "tests/support/manual_clock.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using platform::postgres::PgAccountRecords;
using platform::postgres::PgConnection;
using platform::postgres::PgParam;
using platform::postgres::PgStorageIndex;
using platform::postgres::SchemaMigrations;
using testing_support::run;

namespace {

// The accounts and the storage index over one fresh database, as two server processes
// would open them.
class PgSharedRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        auto db = connect();
        ASSERT_TRUE(db);
        auto migrated = platform::postgres::serverSchema().run(*db);
        ASSERT_TRUE(migrated) << migrated.error().message.toStdString();
        db_ = std::move(db);
    }

    std::unique_ptr<PgConnection> connect() {
        auto opened = PgConnection::open(dsn_);
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return opened ? std::move(*opened) : nullptr;
    }

    // An auth store of one process: its own folder, the shared accounts.
    std::unique_ptr<AuthStore> openAuth(const QString& folder) {
        auto store = std::make_unique<AuthStore>(folder, testing_support::cheapAuthOptions());
        store->useSharedRecords(std::make_unique<PgAccountRecords>(connect()));
        auto opened = store->open();
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return store;
    }

    std::unique_ptr<Storage> openStorage(const QString& folder, bool bytesInDatabase) {
        auto storage = std::make_unique<Storage>(folder, u"kestrova-app"_s);
        storage->useSharedIndex(std::make_unique<PgStorageIndex>(connect(), bytesInDatabase));
        auto opened = storage->open();
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return storage;
    }

    QString dsn_;
    std::unique_ptr<PgConnection> db_;
    QTemporaryDir dir_;
};

TEST_F(PgSharedRecordsTest, TwoProcessesShareAccountsTokensAndThrottling) {
    auto first = openAuth(QDir(dir_.path()).filePath(u"one"_s));
    auto second = openAuth(QDir(dir_.path()).filePath(u"two"_s));
    const QString password = u"correct horse battery"_s;
    auto created = run(first->createUser(u"Ada@Example.org"_s, password));
    ASSERT_TRUE(created) << created.error().message.toStdString();

    // The other process signs the same account in, and each accepts the other's tokens.
    auto signedIn = run(second->verifyPassword(u"ada@example.org"_s, password));
    ASSERT_TRUE(signedIn) << signedIn.error().message.toStdString();
    EXPECT_EQ(signedIn->uid, created->uid);
    auto token = second->mintIdToken(created->uid, u"password"_s);
    ASSERT_TRUE(token);
    EXPECT_TRUE(first->verifyIdToken(token->token));
    auto refresh = first->issueRefreshToken(created->uid, {{u"device"_s, u"D7"_s}});
    ASSERT_TRUE(refresh);
    EXPECT_EQ(second->uidOfRefreshToken(*refresh).value_or(QString()), created->uid);
    EXPECT_EQ(second->sessionClaimsOfRefreshToken(*refresh)->value(u"device"), Value(u"D7"_s));
    ASSERT_TRUE(second->setCustomClaims(created->uid, {{u"role"_s, u"parent"_s}}));
    EXPECT_EQ(first->userByUid(created->uid)->customClaims.value(u"role"), Value(u"parent"_s));

    // Only the hash and digests are stored; the password and tokens never are.
    auto stored = db_->exec("SELECT password_hash FROM auth_users");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->text(0, 0).startsWith(u"$argon2id$"_s));
    auto everything = db_->exec(
        "SELECT string_agg(t::text, ' ') FROM (SELECT * FROM auth_users) t "
        "UNION ALL SELECT string_agg(digest, ' ') FROM auth_refresh_tokens");
    ASSERT_TRUE(everything);
    for (int row = 0; row < everything->rows(); ++row) {
        EXPECT_FALSE(everything->text(row, 0).contains(password));
        EXPECT_FALSE(everything->text(row, 0).contains(*refresh));
    }

    // Failed sign-ins count across processes: the throttle is the accounts', not a process's.
    const int limit = testing_support::cheapAuthOptions().maxFailedSignIns;
    for (int i = 0; i < limit; ++i)
        EXPECT_EQ(run((i % 2 ? first : second)->verifyPassword(u"ada@example.org"_s, u"wrong one"_s)).error().code,
                  u"wrong-password"_s);
    EXPECT_EQ(run(first->verifyPassword(u"ada@example.org"_s, password)).error().code, u"too-many-requests"_s);

    // A deleted account is gone for both, with its refresh tokens.
    ASSERT_TRUE(first->deleteUser(created->uid));
    EXPECT_FALSE(second->userByUid(created->uid));
    EXPECT_FALSE(second->uidOfRefreshToken(*refresh));
}

TEST_F(PgSharedRecordsTest, ResetCodesAreKeptAsDigestsAndUsedOnceByAnyProcess) {
    auto first = openAuth(QDir(dir_.path()).filePath(u"one"_s));
    auto second = openAuth(QDir(dir_.path()).filePath(u"two"_s));
    ASSERT_TRUE(run(first->createUser(u"bo@example.org"_s, u"first password"_s)));
    auto link = first->generatePasswordResetLink(u"bo@example.org"_s);
    ASSERT_TRUE(link);
    const QString code = AuthStore::actionCodeOfLink(*link);
    auto codes = db_->exec("SELECT digest FROM auth_action_codes");
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->rows(), 1);
    EXPECT_NE(codes->text(0, 0), code);
    ASSERT_TRUE(run(second->confirmPasswordReset(code, u"second password"_s)));
    EXPECT_EQ(run(first->confirmPasswordReset(code, u"third password"_s)).error().code, u"invalid-action-code"_s);
    EXPECT_TRUE(run(first->verifyPassword(u"bo@example.org"_s, u"second password"_s)));
}

TEST_F(PgSharedRecordsTest, ARestartedDatabaseIsReachedAgainAfterOneFailedRequest) {
    auto auth = openAuth(QDir(dir_.path()).filePath(u"one"_s));
    auto user = run(auth->createUser(u"di@example.org"_s, u"a long password"_s));
    ASSERT_TRUE(user);
    auto storage = openStorage(QDir(dir_.path()).filePath(u"blobs"_s), true);
    ASSERT_TRUE(run(storage->put(u"kestrova-app"_s, u"a.txt"_s, "a")));
    // Every other connection ends, as when the database restarts.
    ASSERT_TRUE(
        db_->run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                 " WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    (void)auth->userByUid(user->uid);
    (void)run(storage->get(u"kestrova-app"_s, u"a.txt"_s));
    EXPECT_TRUE(auth->userByUid(user->uid));
    EXPECT_EQ(run(storage->get(u"kestrova-app"_s, u"a.txt"_s)).value_or(QByteArray()), QByteArray("a"));
}

class PgStorageTest : public PgSharedRecordsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PgStorageTest, ObjectsWrittenByOneProcessAreReadListedAndRemovedByAnother) {
    const bool inDatabase = GetParam();
    // Two processes over one database share the blobs folder, or keep the bytes in the rows.
    const QString shared = QDir(dir_.path()).filePath(u"blobs"_s);
    auto first = openStorage(shared, inDatabase);
    auto second = openStorage(inDatabase ? QDir(dir_.path()).filePath(u"other"_s) : shared, inDatabase);
    const QByteArray data(300 * 1024, 'k');
    for (const auto& path : {u"day/a.gz"_s, u"day/b.gz"_s, u"day/sub1/x"_s, u"day/sub1/y"_s, u"day/sub2/z"_s,
                             u"day/c.gz"_s, u"day.txt"_s, u"other/d"_s, u"day/é.gz"_s})
        ASSERT_TRUE(run(first->put(u"kestrova-logs"_s, path, data)));

    auto read = run(second->get(u"kestrova-logs"_s, u"day/a.gz"_s));
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_EQ(*read, data);
    EXPECT_EQ(run(second->get(u"kestrova-logs"_s, u"day/a.gz"_s, 1024)).error().code, u"size-exceeded"_s);
    auto download = second->download(u"kestrova-logs"_s, u"day/b.gz"_s, true,
                                     run(first->metadata(u"kestrova-logs"_s, u"day/b.gz"_s))->downloadToken);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->body, data);

    // Pages of two, in byte order as the embedded index gives them.
    QStringList prefixes, items;
    std::optional<QString> token;
    int pages = 0;
    do {
        auto page = run(second->list(u"kestrova-logs"_s, u"day"_s, 2, token));
        ASSERT_TRUE(page) << page.error().message.toStdString();
        prefixes += page->prefixes;
        items += page->items;
        token = page->nextPageToken;
    } while (token && ++pages < 10);
    EXPECT_EQ(prefixes, (QStringList{u"day/sub1/"_s, u"day/sub2/"_s}));
    EXPECT_EQ(items, (QStringList{u"day/a.gz"_s, u"day/b.gz"_s, u"day/c.gz"_s, u"day/é.gz"_s}));

    // Overwritten by one, the other reads the new bytes; removed, nobody finds it.
    ASSERT_TRUE(run(second->put(u"kestrova-logs"_s, u"day/a.gz"_s, "new")));
    EXPECT_EQ(run(first->get(u"kestrova-logs"_s, u"day/a.gz"_s)).value_or(QByteArray()), QByteArray("new"));
    ASSERT_TRUE(run(first->remove(u"kestrova-logs"_s, u"day/a.gz"_s)));
    EXPECT_EQ(run(second->get(u"kestrova-logs"_s, u"day/a.gz"_s)).error().code, u"object-not-found"_s);
    // Files are kept only when the bytes are not in the database, and none outlive their row.
    const QStringList files = QDir(QDir(shared).filePath(u"kestrova-logs"_s)).entryList(QDir::Files);
    EXPECT_EQ(files.size(), inDatabase ? 0 : 8);
}

// A process killed between writing an object's file and committing its row leaves a
// file no row names. The shared folder's sweep (at open, then daily) removes such files
// once they are old, and never a file another process may still be committing.
TEST_F(PgSharedRecordsTest, TheSharedFolderSweepRemovesOnlyOldFilesNoObjectNames) {
    const QString shared = QDir(dir_.path()).filePath(u"blobs"_s);
    testing_support::ManualClock clock(QDateTime::currentDateTimeUtc());
    const auto openAt = [&] {
        auto storage = std::make_unique<Storage>(shared, u"kestrova-app"_s, clock);
        storage->useSharedIndex(std::make_unique<PgStorageIndex>(connect(), false));
        EXPECT_TRUE(storage->open());
        return storage;
    };
    auto storage = openAt();
    ASSERT_TRUE(run(storage->put(u"kestrova-app"_s, u"kept.png"_s, "kept")));
    const QDir bucket(QDir(shared).filePath(u"kestrova-app"_s));
    const QStringList named = bucket.entryList(QDir::Files);
    ASSERT_EQ(named.size(), 1);
    const auto place = [&](const QString& name, qint64 ageSeconds) {
        QFile file(bucket.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("orphan");
        file.flush();  // else closing writes, and stamps the file now
        EXPECT_TRUE(file.setFileTime(clock.now().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    const qint64 hour = Storage::kSharedOrphanAge.count();
    place(u"0123456789abcdef0123456789abcdef"_s, 2 * hour);      // never committed, long ago
    place(u"fedcba9876543210fedcba9876543210.part"_s, 2 * hour);  // a write cut short, long ago
    place(u"00000000000000000000000000000001"_s, 60);            // another process may commit it yet
    place(u"notes.txt"_s, 2 * hour);                             // not named as the storage names files
    // The committed object's file is old too, and stays.
    QFile kept(bucket.filePath(named.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadWrite));
    ASSERT_TRUE(kept.setFileTime(clock.now().addSecs(-3 * hour), QFileDevice::FileModificationTime));
    kept.close();

    EXPECT_EQ(storage->sweepSharedFolder(), 2);
    EXPECT_EQ(bucket.entryList(QDir::Files),
              (QStringList{u"00000000000000000000000000000001"_s, named.first(), u"notes.txt"_s}));
    EXPECT_EQ(run(storage->get(u"kestrova-app"_s, u"kept.png"_s)).value_or(QByteArray()), QByteArray("kept"));

    // Once the young file is old, the next start's sweep takes it.
    clock.advance(std::chrono::hours(2));
    auto restarted = openAt();
    EXPECT_EQ(bucket.entryList(QDir::Files), (QStringList{named.first(), u"notes.txt"_s}));
    // Bytes kept in the database leave no folder to sweep.
    auto inRows = openStorage(QDir(dir_.path()).filePath(u"rows"_s), true);
    EXPECT_EQ(inRows->sweepSharedFolder(), 0);
}

INSTANTIATE_TEST_SUITE_P(Blobs, PgStorageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InTheDatabase" : "InASharedFolder"; });

}  // namespace

namespace {

// Two back ends with data folders of their own, over one database, as two server
// processes run: what one stores and signs up, the other serves.
TEST_F(PgSharedRecordsTest, TwoBackEndsOverOneDatabaseShareAccountsAndFiles) {
    const auto open = [&](const QString& name) {
        auto backend = std::make_unique<EmbeddedBackend>(QDir(dir_.path()).filePath(name));
        backend->setAuthOptions(testing_support::cheapAuthOptions());
        auto stores = platform::postgres::openSharedStores(dsn_, platform::postgres::BlobPlace::Folder,
                                                           QDir(dir_.path()).filePath(u"shared-blobs"_s));
        EXPECT_TRUE(stores) << stores.error().message.toStdString();
        if (stores) backend->useSharedStores(std::move(*stores));
        auto opened = backend->open();
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return backend;
    };
    auto first = open(u"one"_s);
    auto second = open(u"two"_s);
    auto user = run(first->authStore().createUser(u"cy@example.org"_s, u"a long password"_s));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    ASSERT_TRUE(run(first->storage().put(u"kestrova-app"_s, u"pictures/cy.png"_s, "picture")));

    EXPECT_TRUE(run(second->authStore().verifyPassword(u"cy@example.org"_s, u"a long password"_s)));
    auto address = run(second->storage().downloadUrl(u"kestrova-app"_s, u"pictures/cy.png"_s));
    ASSERT_TRUE(address) << address.error().message.toStdString();
    EXPECT_TRUE(address->startsWith(second->httpHost().baseUrl().toString(QUrl::StripTrailingSlash)));
    const auto served = testing_support::fetch("GET", QUrl(*address));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, QByteArray("picture"));
    // The sinks' records of both are one list.
    ASSERT_TRUE(first->analytics().logEvent(u"sign_up"_s, ValueMap{{u"method"_s, u"password"_s}}));
    ASSERT_TRUE(second->analytics().logEvent(u"login"_s));
    for (EmbeddedBackend* backend : {first.get(), second.get()}) {
        const auto events = backend->analytics().events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].value(u"name"), Value(u"sign_up"_s));
        EXPECT_EQ(events[1].value(u"name"), Value(u"login"_s));
    }
    // The data folders hold neither the accounts, an index nor sinks of their own.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir_.path()).filePath(u"two/auth/accounts.sqlite"_s)));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir_.path()).filePath(u"two/storage/index.sqlite"_s)));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir_.path()).filePath(u"one/sinks/analytics.jsonl"_s)));
}

}  // namespace
