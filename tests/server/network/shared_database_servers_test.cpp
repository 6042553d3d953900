/*
 * Runs real server processes against one PostgreSQL database and checks what they share through
 * it. The fixture writes a connection file and seeds one account through an in-process backend;
 * the tests then launch the server program, read its address from its standard output and sign in
 * over a remote connection. One test follows a document written through the first server to a
 * listener on the second, another looks for queued mails directly in the database, and the last
 * expects the program to exit when its connection file is readable by others or not given. Seeding
 * has to come before any sign-in, because the servers find the account only in that database.
 */
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_shared_stores.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_documents.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
namespace fs = platform::firestore;
using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// Seeding stores these credentials and each started server is signed in to with them, so both
// sides must use the same pair.
const QString kSharedDatabaseEmail = u"ann@family.test"_s;
const QString kSharedDatabasePassword = u"Anns-pass-1"_s;

// One server process as an administrator starts it over PostgreSQL, and a computer of
// the family signed in to it.
struct SharedDatabaseServer {
    QString data;
    QProcess process;
    std::optional<remote::ServerAddress> address;
    std::unique_ptr<remote::RemoteConnection> connection;
    std::unique_ptr<remote::RemoteAuth> auth;
    std::unique_ptr<fs::Firestore> documents;

    // The clients go first, in reverse order of creation, because auth and documents were built on
    // the connection; all are gone before the process is asked to stop. A server that was never
    // started, or has already exited, returns early. Otherwise it gets 30 seconds to end after
    // terminate() before it is killed.
    ~SharedDatabaseServer() {
        documents.reset();
        auth.reset();
        connection.reset();
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(30000)) process.kill();
    }
};

// Two `kestrova-server` processes over one PostgreSQL database, each with its own data
// folder; the accounts are the database's, as the documents are.
class SharedDatabaseServersTest : public ::testing::Test {
protected:
    // A fatal failure in here, including one inside seedAccount, keeps the test body from running.
    // The connection string must be in dsn_ before the file is written, since the file's only
    // content is that string and a newline.
    void SetUp() override {
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        connectionFile_ = dir_.filePath(u"postgres.conn"_s);
        QFile file(connectionFile_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dsn_.toUtf8() + '\n');
        file.close();
        // Owner-only access is what lets the servers start: the last test adds read access for
        // others and expects exit code 1.
        ASSERT_TRUE(QFile::setPermissions(connectionFile_, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        for (int i = 0; i < 2; ++i) servers_[i].data = dir_.filePath(u"server%1"_s.arg(i));
        seedAccount(dir_.filePath(u"seeding"_s));
    }

    // Ann's account and her family in the database.
    void seedAccount(const QString& data) {
        ASSERT_TRUE(postgres::prepareDatabase(dsn_));
        EmbeddedBackend backend(data, Clock::system());
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        auto stores = postgres::openSharedStores(dsn_, postgres::BlobPlace::Database, {});
        ASSERT_TRUE(stores) << stores.error().message.toStdString();
        backend.useSharedStores(std::move(*stores));
        // Stores, document opener and auth options are all set before open(), so that the backend
        // comes up on the same database the servers will use.
        backend.setDocumentOpener(
            [this](fs::Firestore::Options options) { return postgres::openFirestore(dsn_, std::move(options)); });
        ASSERT_TRUE(backend.open());
        ASSERT_TRUE(
            run(backend.authStore().setEmailAndPassword(u"u-ann"_s, kSharedDatabaseEmail, kSharedDatabasePassword)));
        // The claim's value "fam" is also the id of the document written next, whose
        // accountManagers list names this same user id.
        ASSERT_TRUE(backend.authStore().setCustomClaims(u"u-ann"_s, ValueMap{{u"account_id"_s, u"fam"_s}}));
        ASSERT_TRUE(run(backend.serverFirestore()
                            ->doc(u"accounts/fam"_s)
                            .set({{u"accountManagers"_s, Value(ValueList{Value(u"u-ann"_s)})}})));
    }

    // Launches the process, waits for its announcement, then connects and signs in. The assertions
    // return only from this helper, so callers must check HasFatalFailure() before using the
    // server's clients. Port 0 lets the system pick a free port, which keeps two servers on one
    // machine from colliding; the real port is known only from the printed line.
    void start(SharedDatabaseServer& server, const QStringList& engine) {
        server.process.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                             QStringList{u"--data"_s, server.data, u"--port"_s, u"0"_s} + engine);
        ASSERT_TRUE(server.process.waitForStarted());
        QString line;
        // An exit also ends the wait, so a server that dies at once is not waited for until the
        // timeout. The line is then empty, the pattern below does not match, and that assertion
        // prints the standard error.
        ASSERT_TRUE(processEventsUntil([&] {
            if (server.process.canReadLine()) line = QString::fromUtf8(server.process.readLine()).trimmed();
            return !line.isEmpty() || server.process.state() == QProcess::NotRunning;
        })) << server.process.readAllStandardError().toStdString();
        const auto match =
            QRegularExpression(u"^kestrova-server listening on (wss://\\S+) certificate SHA-256 ([0-9a-f]{64})$"_s)
                .match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString() << server.process.readAllStandardError().toStdString();
        // Joins the two captures into one address: the wss URL, then "#sha256=" and the 64 hex
        // digits of the certificate's fingerprint.
        auto parsed = remote::ServerAddress::parse(match.captured(1) + u"#sha256="_s + match.captured(2));
        ASSERT_TRUE(parsed);
        server.address = *parsed;
        server.connection = std::make_unique<remote::RemoteConnection>(*server.address);
        server.auth = std::make_unique<remote::RemoteAuth>(*server.connection, Clock::system());
        server.documents = remote::RemoteDocuments::open(*server.connection);
        auto signedIn = run(server.auth->signInWithEmailAndPassword(kSharedDatabaseEmail, kSharedDatabasePassword));
        ASSERT_TRUE(signedIn) << signedIn.error().message.toStdString();
    }
    QStringList onPostgres() const {
        return {u"--document-engine"_s, u"postgresql"_s, u"--postgres-connection-file"_s, connectionFile_};
    }

    QTemporaryDir dir_;
    QString dsn_;
    QString connectionFile_;
    // Declared after dir_, so it is destroyed first: both processes have been stopped before the
    // temporary folder holding their data is removed.
    SharedDatabaseServer servers_[2];
};

// A computer on each process: what one writes, the other's listener hears.
TEST_F(SharedDatabaseServersTest, AWriteThroughOneServerReachesAListenerOnTheOther) {
    start(servers_[0], onPostgres());
    if (HasFatalFailure()) return;
    start(servers_[1], onPostgres());
    if (HasFatalFailure()) return;

    // Declared before the listener, so it outlives it; the callback appends to this vector by
    // reference.
    std::vector<QStringList> heard;
    auto listening = servers_[1]
                         .documents->collection(u"accounts/fam/modes"_s)
                         .orderBy(u"rank"_s)
                         .snapshots([&](const Expected<fs::QuerySnapshot>& snapshot) {
                             // On an error this returns from the callback alone and nothing is
                             // appended, so the waits on heard.size() would not be met either.
                             ASSERT_TRUE(snapshot) << snapshot.error().message.toStdString();
                             QStringList ids;
                             for (const auto& d : snapshot->docs()) ids.append(d.id());
                             heard.push_back(ids);
                         });
    // The first, empty snapshot must arrive before the write. Otherwise the document could already
    // be in the first snapshot and no second one would follow.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_TRUE(heard[0].isEmpty());

    auto written = run(servers_[0].documents->doc(u"accounts/fam/modes/school"_s).set({{u"rank"_s, 1}}));
    ASSERT_TRUE(written) << written.error().message.toStdString()
                         << servers_[0].process.readAllStandardError().toStdString();
    // Timing starts once the write has been acknowledged, so it covers only the remaining wait and
    // can be near zero if the snapshot came in meanwhile. The figure is recorded, with no limit
    // checked.
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }))
        << servers_[1].process.readAllStandardError().toStdString();
    EXPECT_EQ(heard[1], QStringList{u"school"_s});
    RecordProperty("crossProcessMilliseconds", int(took.elapsed()));

    // And the other way, with the sentinels resolved once in the database.
    ASSERT_TRUE(
        run(servers_[1].documents->doc(u"accounts/fam/modes/school"_s).update({{u"rank"_s, Value::increment(2)}})));
    ASSERT_TRUE(
        run(servers_[0].documents->doc(u"accounts/fam/modes/school"_s).update({{u"rank"_s, Value::increment(3)}})));
    // One increment went through each server: 1 + 2 + 3 = 6. Had either been lost, or worked out
    // from a stale value, the result would be 3 or 4.
    auto read = run(servers_[0].documents->doc(u"accounts/fam/modes/school"_s).get());
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_TRUE(read->data()[u"rank"].identicalTo(Value(6)));
}

// The server's own records are the database's: a mail asked for through either process
// waits in the one outbox (for one process to send), none in a data folder.
TEST_F(SharedDatabaseServersTest, MailsAskedThroughEitherServerWaitInTheDatabase) {
    start(servers_[0], onPostgres());
    if (HasFatalFailure()) return;
    start(servers_[1], onPostgres());
    if (HasFatalFailure()) return;
    for (auto& server : servers_) {
        auto asked = run(server.auth->sendPasswordResetEmail(kSharedDatabaseEmail));
        ASSERT_TRUE(asked) << asked.error().message.toStdString() << server.process.readAllStandardError().toStdString();
    }
    // Reads the table over a connection of its own, so the result does not depend on what either
    // server reports.
    auto db = postgres::PgConnection::open(dsn_);
    ASSERT_TRUE(db);
    const auto waitingMails = [&] {
        return (*db)->exec("SELECT recipient FROM outbox_mails WHERE NOT set_aside ORDER BY id");
    };
    // The mails are kept once the answers are on their way.
    EXPECT_TRUE(processEventsUntil([&] {
        auto rows = waitingMails();
        // A failed query counts as "not yet" and is tried again. Waiting for at least two, then
        // requiring exactly two below, also catches a surplus mail that is already there.
        return rows && rows->rows() >= 2;
    }));
    auto waiting = waitingMails();
    ASSERT_TRUE(waiting) << waiting.error().message.toStdString();
    ASSERT_EQ(waiting->rows(), 2);
    EXPECT_EQ(waiting->text(0, 0), kSharedDatabaseEmail);
    EXPECT_EQ(waiting->text(1, 0), kSharedDatabaseEmail);
    // A missing outbox folder gives an empty list too, so this holds whether or not the server
    // created one.
    for (auto& server : servers_)
        EXPECT_TRUE(QDir(QDir(server.data).filePath(u"outbox"_s)).entryList({u"*.json"_s}, QDir::Files).isEmpty());
}

// A connection file others may read is refused before anything is served.
TEST_F(SharedDatabaseServersTest, AConnectionFileOthersMayReadIsRefused) {
    // Only ReadOther is added to the mode from SetUp, so the file's content is still valid and the
    // permission is the one thing that differs.
    ASSERT_TRUE(QFile::setPermissions(connectionFile_,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QProcess server;
    // Started directly and not through start(), which would wait for an announcement and sign in;
    // here the process is expected to end by itself within 30 seconds.
    server.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                 QStringList{u"--data"_s, servers_[0].data, u"--port"_s, u"0"_s} + onPostgres());
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 1);
    const QString said = QString::fromUtf8(server.readAllStandardError());
    EXPECT_TRUE(said.contains(u"owner only"_s)) << said.toStdString();
    EXPECT_FALSE(said.contains(dsn_)) << "the connection string itself is never shown";

    // The second refusal: the PostgreSQL engine is chosen but no connection file is named, which
    // must also end with exit code 1.
    QProcess missing;
    missing.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                  QStringList{u"--data"_s, servers_[0].data, u"--document-engine"_s, u"postgresql"_s});
    ASSERT_TRUE(missing.waitForFinished(30000));
    EXPECT_EQ(missing.exitCode(), 1);
}

}  // namespace
