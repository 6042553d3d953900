#pragma once

#include <QString>

#include <memory>

namespace testing_support {

// A throwaway PostgreSQL for tests: a cluster made with initdb in a temporary folder,
// listening only on a unix socket in that folder, started by the first test that asks
// and stopped when the test program ends. PostgreSQL refuses to run as root, so when
// the tests run as root the cluster runs as "nobody" (the folder handed to it).
// Each test takes a database of its own (freshDatabase), so tests never share data.
// Durability is off there (the data is thrown away); a benchmark that measures writes
// starts a durable cluster of its own (startDurable).
class PostgresCluster {
public:
    // The cluster of this test program, started at the first call; null when
    // PostgreSQL's programs are not installed or it did not start (`whyNot` says which,
    // for GTEST_SKIP or a failure).
    static PostgresCluster* shared(QString* whyNot = nullptr);
    // Whether the PostgreSQL programs are installed at all.
    static bool installed();
    // A cluster as a production server runs it (fsync, synchronous commits and full
    // pages on) in `folder`, made there by initdb the first time and kept after it
    // stops, so what was put in it is there for the next run; null when it did not start.
    static std::unique_ptr<PostgresCluster> startDurable(const QString& folder, QString* whyNot);

    // A new database of the server's schema, copied from a template migrated once per
    // cluster; its connection string (empty on failure, `error` says why).
    QString freshDatabase(QString* error = nullptr);
    QString connectionString(const QString& database) const;
    const QString& socketFolder() const { return socketFolder_; }
    int port() const { return port_; }

    ~PostgresCluster();

private:
    PostgresCluster() = default;
    bool start(QString* whyNot);
    bool startIn(const QString& root, bool durable, QString* whyNot);
    void stop();
    bool makeTemplate(QString* error);

    struct Folder;
    std::unique_ptr<Folder> folder_;
    QString dataFolder_;
    QString socketFolder_;
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
    bool durable_ = false;
    bool templateMade_ = false;
};

// For a test that needs PostgreSQL: the connection string of a fresh database, or the
// test is skipped when PostgreSQL is not installed (and fails when it is but did not
// start). Use as `QString dsn; KESTROVA_REQUIRE_POSTGRES(dsn);` in the test body or SetUp.
#define KESTROVA_REQUIRE_POSTGRES(dsn)                                                                         \
    do {                                                                                                       \
        QString kestrovaPgWhy;                                                                                 \
        auto* kestrovaPgCluster = ::testing_support::PostgresCluster::shared(&kestrovaPgWhy);                  \
        if (!kestrovaPgCluster) {                                                                              \
            if (!::testing_support::PostgresCluster::installed()) GTEST_SKIP() << kestrovaPgWhy.toStdString(); \
            FAIL() << kestrovaPgWhy.toStdString();                                                             \
        }                                                                                                      \
        dsn = kestrovaPgCluster->freshDatabase(&kestrovaPgWhy);                                                \
        ASSERT_FALSE(dsn.isEmpty()) << kestrovaPgWhy.toStdString();                                            \
    } while (false)

}  // namespace testing_support
