#include "platform/firestore/firestore.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "tests/support/manual_clock.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

using testing_support::run;

// Two stores over one database, as two server processes hold it: each with its own
// connections, worker thread and listeners.
class SharedDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        first_ = open();
        second_ = open();
        ASSERT_TRUE(first_ && second_);
    }
    std::unique_ptr<Firestore> open() {
        Firestore::Options options;
        options.clock = &clock_;
        options.scheduleExpirySweeps = false;
        auto opened = postgres::openFirestore(dsn_, options);
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return opened ? std::move(*opened) : nullptr;
    }
    // Ends the listening connections of the database, as a network fault would.
    void dropListeningConnections() {
        auto admin = postgres::PgConnection::open(dsn_);
        ASSERT_TRUE(admin);
        auto ended = (*admin)->exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
            " WHERE datname = current_database() AND query ILIKE 'LISTEN%'");
        ASSERT_TRUE(ended) << ended.error().message.toStdString();
        ASSERT_GE(ended->rows(), 2);
    }

    QString dsn_;
    testing_support::ManualClock clock_{QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc())};
    std::unique_ptr<Firestore> first_;
    std::unique_ptr<Firestore> second_;
};

TEST_F(SharedDocumentsTest, AListenerHearsWritesMadeThroughTheOtherStore) {
    std::vector<QStringList> seen;
    auto subscription = second_->collection(u"families/f1/devices"_s)
                            .orderBy(u"name"_s)
                            .snapshots([&](const Expected<QuerySnapshot>& snapshot) {
                                ASSERT_TRUE(snapshot);
                                QStringList names;
                                for (const auto& d : snapshot->docs())
                                    names.append(d.data().value(u"name"_s).toString());
                                seen.push_back(names);
                            });
    std::optional<bool> exists;
    auto documentSubscription =
        second_->doc(u"families/f1/devices/d2"_s).snapshots([&](const Expected<DocumentSnapshot>& snapshot) {
            exists = snapshot && snapshot->exists();
        });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 1 && exists.has_value(); }));
    EXPECT_FALSE(*exists);

    ASSERT_TRUE(run(first_->doc(u"families/f1/devices/d1"_s).set(ValueMap{{u"name"_s, u"laptop"_s}})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), QStringList{u"laptop"_s});

    auto batch = first_->batch();
    batch.set(first_->doc(u"families/f1/devices/d2"_s), ValueMap{{u"name"_s, u"desk"_s}});
    batch.remove(first_->doc(u"families/f1/devices/d1"_s));
    batch.set(first_->doc(u"families/f2/devices/d9"_s), ValueMap{{u"name"_s, u"elsewhere"_s}});
    ASSERT_TRUE(run(batch.commit()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 3 && *exists; }));
    EXPECT_EQ(seen.back(), QStringList{u"desk"_s});
}

TEST_F(SharedDocumentsTest, ConcurrentIncrementsThroughBothStoresAreAllKept) {
    ASSERT_TRUE(run(first_->doc(u"counters/c"_s).set(ValueMap{{u"n"_s, 0}})));
    // Issued together: each store's commits run on its own thread, against the other's.
    constexpr int kEach = 25;
    int done = 0;
    std::vector<QCoro::Task<Expected<void>>> tasks;
    for (int i = 0; i < kEach; ++i) {
        for (Firestore* store : {first_.get(), second_.get()}) {
            auto update = store->doc(u"counters/c"_s).update(ValueMap{{u"n"_s, Value::increment(1)}});
            tasks.push_back(std::move(update));
        }
    }
    for (auto& task : tasks) {
        auto result = run(std::move(task));
        EXPECT_TRUE(result) << result.error().message.toStdString();
        done += result ? 1 : 0;
    }
    EXPECT_EQ(done, 2 * kEach);
    auto read = run(second_->doc(u"counters/c"_s).get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->data().value(u"n"_s).identicalTo(Value(2 * kEach)));
}

TEST_F(SharedDocumentsTest, ATransactionSeesTheOtherStoresWriteAndRunsAgain) {
    ASSERT_TRUE(run(first_->doc(u"acc/a"_s).set(ValueMap{{u"n"_s, 0}})));
    int attempts = 0;
    auto result = run(first_->runTransaction<void>([&](Transaction& tx) -> QCoro::Task<Expected<void>> {
        ++attempts;
        auto a = co_await tx.get(first_->doc(u"acc/a"_s));
        if (!a) co_return a.error();
        if (attempts == 1) {
            auto other = second_->doc(u"acc/a"_s).set(ValueMap{{u"n"_s, 100}});
            EXPECT_TRUE(co_await std::move(other));
        }
        tx.update(first_->doc(u"acc/a"_s), ValueMap{{u"n"_s, *a->data().value(u"n"_s).asInteger() + 1}});
        co_return Expected<void>();
    }));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(run(second_->doc(u"acc/a"_s).get())->data().value(u"n"_s).identicalTo(Value(101)));
}

TEST_F(SharedDocumentsTest, AListenerWhoseConnectionDroppedCatchesUpWithWhatItMissed) {
    std::optional<Value> heard;
    auto subscription = second_->doc(u"rooms/r"_s).snapshots([&](const Expected<DocumentSnapshot>& snapshot) {
        if (snapshot && snapshot->exists()) heard = snapshot->data().value(u"n"_s);
    });
    ASSERT_TRUE(run(first_->doc(u"rooms/r"_s).set(ValueMap{{u"n"_s, 1}})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard && heard->identicalTo(Value(1)); }));

    // Written while the listening connections are down: no notification reaches them.
    dropListeningConnections();
    ASSERT_TRUE(run(first_->doc(u"rooms/r"_s).set(ValueMap{{u"n"_s, 2}})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard && heard->identicalTo(Value(2)); }));

    // And it listens again afterwards.
    ASSERT_TRUE(run(first_->doc(u"rooms/r"_s).set(ValueMap{{u"n"_s, 3}})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard && heard->identicalTo(Value(3)); }));
}

TEST_F(SharedDocumentsTest, ALargeCommitIsAnnouncedByItsVersionAndStillHeard) {
    int heard = -1;
    auto subscription = second_->collection(u"bulk"_s).snapshots([&](const Expected<QuerySnapshot>& snapshot) {
        if (snapshot) heard = int(snapshot->size());
    });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard == 0; }));
    // Paths far beyond one notification's 8000 bytes.
    auto batch = first_->batch();
    for (int i = 0; i < 400; ++i)
        batch.set(first_->doc(u"bulk/%1-%2"_s.arg(QString(40, u'x')).arg(i)), ValueMap{{u"i"_s, i}});
    ASSERT_TRUE(run(batch.commit()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard == 400; }));
}

}  // namespace
