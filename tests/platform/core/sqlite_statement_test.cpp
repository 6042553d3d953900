/*
 * Runs prepared statements against a real SQLite database, in memory for most tests, and checks
 * that bound values read back unchanged and that failures come back as errors with a code. A
 * statement is prepared once, then bound and run again for each row. The last test uses a file on
 * disk that is not a database.
 */
#include "platform/core/sqlite_statement.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own empty in-memory database, so no rows carry over from one to the next.
class SqlStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER, b BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Statements are locals of the test body and so are gone by now; sqlite3_close refuses to
    // close while one is left unfinalized.
    void TearDown() override { sqlite3_close(db); }

    sqlite3* db = nullptr;
};

// Values travel as parameters: quotes and SQL in them are data, and text, numbers and
// blobs read back as written, also after a reset for the next run.
TEST_F(SqlStatementTest, BoundValuesReadBackUnchanged) {
    auto insert = SqlStatement::prepare(db, "INSERT INTO t (k, n, b) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(insert);
    const QString hostile = u"x'); DROP TABLE t; -- ünï"_s;
    insert->bindText(1, hostile);
    // This number is one past 2 to the power of 53 in size. Passing through a double would turn it
    // into -9007199254740992, so it shows that integers stay integers.
    insert->bindInt64(2, -9007199254740993);
    // The zero byte comes first and the length is given, so code that stopped at a zero would
    // store nothing.
    insert->bindBlob(3, QByteArrayView("\0\1", 2));
    ASSERT_TRUE(insert->run());
    // Bound again right after run(), with no reset in between: run() must leave the statement
    // ready.
    insert->bindText(1, u"empty"_s);
    insert->bindNull(2);
    insert->bindBlob(3, QByteArrayView());
    ASSERT_TRUE(insert->run());

    // Sorted by key, "empty" comes before the key starting with x, although it was inserted
    // second.
    auto read = SqlStatement::prepare(db, "SELECT k, n, b, typeof(b) FROM t ORDER BY k");
    ASSERT_TRUE(read);
    // A row, none, or nothing on failure.
    const auto step = [&]() -> std::optional<bool> {
        auto row = read->step();
        return row ? std::optional<bool>(*row) : std::nullopt;
    };
    ASSERT_EQ(step(), true);
    EXPECT_EQ(read->text(0), u"empty"_s);
    EXPECT_EQ(read->text(3), u"blob"_s);  // an empty blob is not NULL
    ASSERT_EQ(step(), true);
    EXPECT_EQ(read->text(0), hostile);
    EXPECT_EQ(read->int64(1), -9007199254740993);
    EXPECT_EQ(read->blob(2), QByteArrayView("\0\1", 2));
    // After the last row, step() reports false, which is not a failure.
    EXPECT_EQ(step(), false);
}

// An absent text is NULL, which a reader tells apart from empty text.
TEST_F(SqlStatementTest, AbsentTextIsNullNotEmpty) {
    auto insert = SqlStatement::prepare(db, "INSERT INTO t (k, b) VALUES (?1, ?2)");
    ASSERT_TRUE(insert);
    // The keys are in alphabetical order, so the sorted read below returns the rows in the order
    // of the expected list.
    for (const auto& [key, text] : {std::pair{u"absent"_s, std::optional<QString>()},
                                    std::pair{u"empty"_s, std::optional<QString>(u""_s)},
                                    std::pair{u"given"_s, std::optional<QString>(u"ä"_s)}}) {
        insert->bindText(1, key);
        insert->bindText(2, text);
        ASSERT_TRUE(insert->run());
    }

    auto read = SqlStatement::prepare(db, "SELECT k, b FROM t ORDER BY k");
    ASSERT_TRUE(read);
    const std::vector<std::optional<QString>> expected{std::nullopt, u""_s, u"ä"_s};
    for (const auto& want : expected) {
        auto row = read->step();
        ASSERT_TRUE(row && *row);
        // The text is compared only where one is expected; for the absent one, being NULL is the
        // whole check.
        EXPECT_EQ(read->isNull(1), !want.has_value()) << read->text(0).toStdString();
        if (want) {
            EXPECT_EQ(read->text(1), *want);
        }
    }
}

TEST_F(SqlStatementTest, FailuresComeBackAsErrors) {
    // SQLite looks up tables while preparing, so the unknown table fails here, before any step.
    auto bad = SqlStatement::prepare(db, "SELECT k FROM nowhere");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, u"unavailable"_s);
    EXPECT_TRUE(bad.error().message.contains(u"nowhere"_s)) << bad.error().message.toStdString();

    auto insert = SqlStatement::prepare(db, "INSERT INTO t (k) VALUES (?1)");
    ASSERT_TRUE(insert);
    insert->bindText(1, u"a"_s);
    ASSERT_TRUE(insert->run());
    // The same key again breaks the primary key, which shows only when the statement runs.
    insert->bindText(1, u"a"_s);
    const auto duplicate = insert->run();
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().code, u"unavailable"_s);
    insert->bindText(1, u"b"_s);
    EXPECT_TRUE(insert->run()) << "a failed run leaves the statement ready for the next";
}

TEST(SqlStatementFile, AForeignFileIsDataLoss) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"not.sqlite"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A page of plain letters lacks the header that SQLite looks for at the start of a database
    // file.
    file.write(QByteArray(4096, 'x'));
    file.close();
    sqlite3* db = nullptr;
    // Opening succeeds because SQLite does not read the file yet. The content is first read when a
    // statement needs the schema, so the error comes from prepare.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const auto read = SqlStatement::prepare(db, "SELECT 1 FROM sqlite_master");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, u"data-loss"_s);
    sqlite3_close(db);
}

}  // namespace
