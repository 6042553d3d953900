/*
 * Checks the PostgreSQL layer against a live server: values sent as parameters, errors mapped to
 * codes, transactions that retry, schema steps and notifications. The fixture opens one connection
 * in db_, and tests that need a rival session open a second one on the same dsn_. Tables are
 * created and not dropped, so dsn_ has to name a database that doesn't hold them yet. The
 * connection string file tests use a separate parameterized fixture with temporary files and need
 * no server.
 */
#include "platform/postgres/pg_connection.h"
#include "platform/core/error_codes.h"
#include "platform/postgres/connection_string_file.h"
#include "platform/postgres/pg_notification_listener.h"
#include "platform/postgres/schema_migrations.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::postgres::MigrationStep;
using platform::postgres::PgConnection;
using platform::postgres::PgNotificationListener;
using platform::postgres::PgParam;
using platform::postgres::SchemaMigrations;

namespace {

class PgConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        auto opened = PgConnection::open(dsn_);
        // A fatal failure in SetUp makes the framework skip the test body, so tests can use db_
        // without checking it.
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        db_ = std::move(*opened);
    }
    // Gives a session independent of db_, with its own transactions. It can return null after
    // recording a failure, because ASSERT_TRUE can't be used in a function that returns a value;
    // callers must check the pointer.
    std::unique_ptr<PgConnection> connect() {
        auto opened = PgConnection::open(dsn_);
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return opened ? std::move(*opened) : nullptr;
    }

    QString dsn_;
    std::unique_ptr<PgConnection> db_;
};

TEST_F(PgConnectionTest, ValuesTravelAsParametersAndComeBackUnchanged) {
    ASSERT_TRUE(db_->run("CREATE TABLE notes (id bigint PRIMARY KEY, body text, raw bytea)"));
    // Text that would end or extend a statement built by pasting stays a value.
    const QString hostile = u"x'); DROP TABLE notes; -- \"é\" \\"_s;
    // The length is explicit because the data starts with a zero byte: built from the pointer
    // alone, the array would be empty and the test would prove nothing about binary data.
    const QByteArray raw("\x00\x01\xff'", 4);
    ASSERT_TRUE(db_->run("INSERT INTO notes VALUES ($1::bigint, $2, $3)",
                         {PgParam::integer(7), PgParam::text(hostile), PgParam::bytes(raw)}));
    ASSERT_TRUE(db_->run("INSERT INTO notes VALUES ($1::bigint, $2, $3)",
                         {PgParam::integer(8), PgParam::null(), PgParam::null()}));
    auto read = db_->exec("SELECT id, body, raw FROM notes ORDER BY id", {}, true);
    ASSERT_TRUE(read) << read.error().message.toStdString();
    // Sorting by id fixes the rows used below: row 0 is id 7 with the values, row 1 is id 8 with
    // the nulls.
    ASSERT_EQ(read->rows(), 2);
    EXPECT_EQ(read->text(0, 1), hostile);
    EXPECT_EQ(read->bytes(0, 2), raw);
    EXPECT_TRUE(read->isNull(1, 1));
    auto count = db_->exec("SELECT count(*) FROM notes");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->int64(0, 0), 2);
}

TEST_F(PgConnectionTest, FailuresKeepTheirSqlStateAndMapToCodes) {
    ASSERT_TRUE(db_->run("CREATE TABLE once (id integer PRIMARY KEY)"));
    ASSERT_TRUE(db_->run("INSERT INTO once VALUES (1)"));
    auto duplicate = db_->run("INSERT INTO once VALUES (1)");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().code, platform::errc::kAlreadyExists);
    // 23505 is PostgreSQL's unique violation. The state belongs to the connection and the next
    // failure replaces it, so it is read before another statement runs.
    EXPECT_EQ(db_->lastSqlState(), "23505");
    EXPECT_TRUE(duplicate.error().message.contains(u"23505"_s));

    auto broken = db_->run("SELEC 1");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, platform::errc::kInternal);
    // 42601 is a syntax error, which gets the general internal code, so the SQLSTATE is what tells
    // the cause.
    EXPECT_EQ(db_->lastSqlState(), "42601");
    // The connection is still usable after a failed statement.
    EXPECT_TRUE(db_->run("SELECT 1"));
}

TEST_F(PgConnectionTest, AnUnreachableServerIsUnavailableWithoutRepeatingTheString) {
    QTemporaryDir empty;
    // A host that starts with a slash is a directory of Unix sockets to libpq. The new directory
    // holds none, so the connection fails locally without any network.
    const QString dsn = u"host=%1 port=1 user=x password=secret-word dbname=none"_s.arg(empty.path());
    auto opened = PgConnection::open(dsn, PgConnection::Options{std::chrono::seconds(2)});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, platform::errc::kUnavailable);
    EXPECT_FALSE(opened.error().message.contains(u"secret-word"_s));
}

TEST_F(PgConnectionTest, ASerializationFailureRunsTheTransactionAgain) {
    ASSERT_TRUE(db_->run("CREATE TABLE counter (id integer PRIMARY KEY, n integer NOT NULL)"));
    ASSERT_TRUE(db_->run("INSERT INTO counter VALUES (1, 0)"));
    auto other = connect();
    ASSERT_TRUE(other);
    int attempts = 0;
    // The whole body runs again on a conflict, so the read has to be inside it. Attempt 1 reads 0,
    // the other session commits 1, and writing 1 fails; attempt 2 reads 1 and writes 2.
    auto done = db_->transaction(PgConnection::Isolation::Serializable, [&]() -> platform::Expected<void> {
        ++attempts;
        auto read = db_->exec("SELECT n FROM counter WHERE id = 1");
        if (!read) return read.error();
        const qint64 n = read->int64(0, 0);
        // Interfering on the first attempt alone lets the second succeed; doing it every time
        // would make each retry conflict again.
        if (attempts == 1) {
            // Another process increments the same row meanwhile: this one's write must fail.
            EXPECT_TRUE(other->run("UPDATE counter SET n = n + 1 WHERE id = 1"));
        }
        // The new value is computed here from the earlier read, so a weaker isolation level such
        // as read committed would overwrite the other increment and leave 1. Returning the result
        // hands the failure to transaction(), which decides on the retry.
        return db_->run("UPDATE counter SET n = $1::integer WHERE id = 1", {PgParam::integer(n + 1)});
    });
    ASSERT_TRUE(done) << done.error().message.toStdString();
    EXPECT_EQ(attempts, 2);
    auto read = db_->exec("SELECT n FROM counter WHERE id = 1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->int64(0, 0), 2);  // neither increment lost
}

TEST_F(PgConnectionTest, MigrationsRunOnceInOrderAndRefuseANewerDatabase) {
    std::vector<QString> ran;
    // The step keeps the sql pointer and not a copy, so callers must pass text that outlives the
    // migrations, as string literals do.
    auto step = [&ran](int number, const char* sql) {
        return MigrationStep{number, QString::fromLatin1(sql), [&ran, sql, number](PgConnection& c) {
                                 ran.push_back(QString::number(number));
                                 return c.run(sql);
                             }};
    };
    SchemaMigrations migrations;
    migrations.add(u"alpha"_s, {step(1, "CREATE TABLE a1 (x int)"), step(2, "ALTER TABLE a1 ADD COLUMN y int")});
    migrations.add(u"beta"_s, {step(1, "CREATE TABLE b1 (x int)")});
    ASSERT_TRUE(migrations.run(*db_));
    // The numbers restart in each area: alpha's 1 and 2, then beta's 1.
    EXPECT_EQ(ran, (std::vector<QString>{u"1"_s, u"2"_s, u"1"_s}));
    ASSERT_TRUE(migrations.run(*db_));
    EXPECT_EQ(ran.size(), 3u);  // nothing ran twice
    EXPECT_EQ(SchemaMigrations::versionOf(*db_, u"alpha"_s).value_or(-1), 2);

    // A later program added a step; an older one then refuses the database.
    SchemaMigrations older;
    // This set knows alpha up to step 1 while the database records 2, and that gap is what gets
    // refused.
    older.add(u"alpha"_s, {step(1, "SELECT 1")});
    auto refused = older.run(*db_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, platform::errc::kFailedPrecondition);

    // A failing step leaves its area at the step before, with nothing of it applied.
    SchemaMigrations failing;
    // Step 2 creates the same table again and so fails. Step 1 stays recorded although the run as
    // a whole reports failure.
    failing.add(u"gamma"_s, {step(1, "CREATE TABLE g1 (x int)"), step(2, "CREATE TABLE g1 (x int)")});
    ASSERT_FALSE(failing.run(*db_));
    EXPECT_EQ(SchemaMigrations::versionOf(*db_, u"gamma"_s).value_or(-1), 1);
}

TEST_F(PgConnectionTest, TheListenerHearsNotificationsAndComesBackAfterItsConnectionDies) {
    std::vector<QString> heard;
    int resubscribed = 0;
    // The callbacks write to heard and resubscribed by reference; both are declared before the
    // listener and so outlive it.
    PgNotificationListener listener(
        dsn_, {u"documents_changed"_s}, [&](const PgConnection::Notification& n) { heard.push_back(n.payload); },
        [&] { ++resubscribed; });
    listener.setRetryDelay(std::chrono::milliseconds(20));
    ASSERT_TRUE(listener.start());
    ASSERT_TRUE(db_->run("SELECT pg_notify('documents_changed', $1)", {PgParam::text(u"one"_s)}));
    // Notifications arrive through the event loop, so the test has to keep it turning while it
    // waits.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], u"one"_s);

    ASSERT_TRUE(db_->run("SELECT pg_terminate_backend($1::integer)", {PgParam::integer(listener.backendPid())}));
    // PostgreSQL doesn't keep notifications for a session that isn't listening, so "two" may be
    // sent only after the new subscription is in place.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return resubscribed == 1; }));
    ASSERT_TRUE(db_->run("SELECT pg_notify('documents_changed', $1)", {PgParam::text(u"two"_s)}));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], u"two"_s);

    // A channel name can't be bound as a parameter in LISTEN, so one that isn't a plain name is
    // refused at start.
    PgNotificationListener badName(dsn_, {u"x; DROP"_s}, [](const PgConnection::Notification&) {});
    EXPECT_FALSE(badName.start());
}

struct ConnectionStringFileCase {
    // Becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
    const char* name;
    QFileDevice::Permissions permissions;
    QByteArray content;
    QLatin1StringView code;  // empty when accepted
};

class ConnectionStringFileTest : public ::testing::TestWithParam<ConnectionStringFileCase> {};

TEST_P(ConnectionStringFileTest, OnlyAnOwnerOnlyFileWithOneLineIsAccepted) {
    const auto& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"postgres.conn"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    // Set explicitly after writing, so the process's umask has no say in the result.
    ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
    auto read = platform::postgres::readConnectionStringFile(path);
    if (c.code.isEmpty()) {
        ASSERT_TRUE(read) << read.error().message.toStdString();
        // The content ends in a newline and the expected string doesn't: the line ending is
        // stripped.
        EXPECT_EQ(*read, u"host=/run/pg dbname=kestrova password=p"_s);
    } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, c.code);
        EXPECT_FALSE(read.error().message.contains(u"password=p"_s));
    }
}

const auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The two readable-by-others cases reuse the accepted content, so the permission bits alone cause
// their refusal. The last two keep good permissions and fail on content: blanks only, or text
// after the first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringFileTest,
    ::testing::Values(
        ConnectionStringFileCase{"OwnerOnly", kOwnerOnly, "host=/run/pg dbname=kestrova password=p\n", {}},
        ConnectionStringFileCase{"GroupReadable", kOwnerOnly | QFileDevice::ReadGroup,
                                 "host=/run/pg dbname=kestrova password=p\n", platform::errc::kPermissionDenied},
        ConnectionStringFileCase{"WorldReadable", kOwnerOnly | QFileDevice::ReadOther,
                                 "host=/run/pg dbname=kestrova password=p\n", platform::errc::kPermissionDenied},
        ConnectionStringFileCase{"Empty", kOwnerOnly, "  \n", platform::errc::kInvalidArgument},
        ConnectionStringFileCase{"TwoLines", kOwnerOnly, "host=a\npassword=p\n", platform::errc::kInvalidArgument}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
