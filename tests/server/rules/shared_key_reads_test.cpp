// Server processes over one database count key reads together: two processes allow
// what one would, not twice as much.

#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_key_read_counts.h"
#include "server/rules/key_read_limiter.h"
#include "tests/support/manual_clock.h"
#include "tests/support/postgres_cluster.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::postgres::PgConnection;
using platform::postgres::PgKeyReadCounts;
using server::KeyReadLimiter;

namespace {

class SharedKeyReadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        ASSERT_TRUE(platform::postgres::prepareDatabase(dsn_));
    }
    // One process's limiter, over its own connection.
    std::unique_ptr<KeyReadLimiter> process(KeyReadLimiter::Limits limits) {
        auto connection = PgConnection::open(dsn_);
        EXPECT_TRUE(connection) << connection.error().message.toStdString();
        if (!connection) return nullptr;
        return std::make_unique<KeyReadLimiter>(clock_, limits,
                                                std::make_shared<PgKeyReadCounts>(std::move(*connection)));
    }

    QString dsn_;
    testing_support::ManualClock clock_{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
};

TEST_F(SharedKeyReadsTest, TwoProcessesKeepOneCallersBoundsAndTheSharedOne) {
    const KeyReadLimiter::Limits limits{.missesPerCaller = 5, .asksPerCaller = 8, .missesOverall = 12};
    auto first = process(limits);
    auto second = process(limits);
    ASSERT_TRUE(first && second);
    // A guesser whose asks go to either process alternately.
    int admitted = 0;
    for (int i = 0; i < 10; ++i) admitted += (i % 2 ? *first : *second).admit(u"u/guesser"_s, false) ? 1 : 0;
    EXPECT_EQ(admitted, 5);
    EXPECT_FALSE(first->admit(u"u/guesser"_s, true));  // a found key is refused as well
    // Asks that find documents end at their own bound.
    admitted = 0;
    for (int i = 0; i < 12; ++i) admitted += (i % 2 ? *first : *second).admit(u"u/reader"_s, true) ? 1 : 0;
    EXPECT_EQ(admitted, 8);
    // Many identities add up to the shared bound on misses (5 of 12 are spent already).
    admitted = 0;
    for (int caller = 0; caller < 8; ++caller)
        for (int i = 0; i < 2; ++i)
            admitted += (i % 2 ? *first : *second).admit(u"u/many%1"_s.arg(caller), false) ? 1 : 0;
    EXPECT_EQ(admitted, 7);
    EXPECT_FALSE(second->admit(u"u/new"_s, false));

    // A new window starts afresh, on both.
    clock_.advance(600s);
    EXPECT_TRUE(first->admit(u"u/guesser"_s, false));
    EXPECT_TRUE(second->admit(u"u/new"_s, false));
}

TEST_F(SharedKeyReadsTest, AsksAtTheSameTimeThroughBothProcessesPassTheBoundNever) {
    const KeyReadLimiter::Limits limits{.missesPerCaller = 1000, .asksPerCaller = 30, .missesOverall = 1000};
    auto first = process(limits);
    auto second = process(limits);
    ASSERT_TRUE(first && second);
    std::atomic<int> admitted = 0;
    std::vector<std::thread> askers;
    for (KeyReadLimiter* limiter : {first.get(), second.get()})
        askers.emplace_back([&, limiter] {
            for (int i = 0; i < 40; ++i)
                if (limiter->admit(u"u/racer"_s, true)) ++admitted;
        });
    for (auto& asker : askers) asker.join();
    EXPECT_EQ(admitted.load(), 30);
}

TEST_F(SharedKeyReadsTest, WhenTheCountsCannotBeKeptAsksAreRefused) {
    auto connection = PgConnection::open(dsn_);
    ASSERT_TRUE(connection);
    auto admin = PgConnection::open(dsn_);
    ASSERT_TRUE(admin);
    ASSERT_TRUE((*admin)->run("DROP TABLE key_read_windows"));
    KeyReadLimiter limiter(clock_, std::make_shared<PgKeyReadCounts>(std::move(*connection)));
    EXPECT_FALSE(limiter.admit(u"u/anyone"_s, true));
}

}  // namespace
