/*
 * Checks that two Firestore stores opened over one PostgreSQL database see each other's commits.
 * Most tests write through first_ and listen or read through second_; the counter and transaction
 * tests write through both. Snapshot callbacks leave what they heard in locals of the test, and
 * processEventsUntil runs until those locals reach the expected state. The last test goes below
 * Firestore and drives a single PgDocumentStore directly, each commit in the order beginCommit,
 * commitVersion, commit.
 */
#include "platform/firestore/firestore.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_document_store.h"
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
        // Nothing else assigns dsn_, so the macro has to fill it before open() uses it.
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        first_ = open();
        second_ = open();
        // open() reports a failure without ending the test and returns null; this fatal check
        // keeps the test bodies from using a null store.
        ASSERT_TRUE(first_ && second_);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one. The error text is read only when the check fails, when there is
    // an error to read.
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
        // pg_stat_activity shows a session's latest statement, so an idle listener still shows its
        // LISTEN. The admin session shows this SELECT and does not match itself.
        auto ended = (*admin)->exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
            " WHERE datname = current_database() AND query ILIKE 'LISTEN%'");
        ASSERT_TRUE(ended) << ended.error().message.toStdString();
        // One row comes back for each matching session, and both stores must have had one. More
        // than two is accepted.
        ASSERT_GE(ended->rows(), 2);
    }

    QString dsn_;
    // Both stores hold a pointer to this clock. It is declared before them and is therefore
    // destroyed after them.
    testing_support::ManualClock clock_{QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc())};
    std::unique_ptr<Firestore> first_;
    std::unique_ptr<Firestore> second_;
};

TEST_F(SharedDocumentsTest, AListenerHearsWritesMadeThroughTheOtherStore) {
    // One entry for each snapshot, so its size tells how many have arrived. It is declared before
    // the subscription, whose callback refers to it, and so outlives it.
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
    // Empty until the first snapshot, which keeps "not heard yet" apart from "heard that it does
    // not exist".
    std::optional<bool> exists;
    auto documentSubscription =
        second_->doc(u"families/f1/devices/d2"_s).snapshots([&](const Expected<DocumentSnapshot>& snapshot) {
            exists = snapshot && snapshot->exists();
        });
    // Both first snapshots must be in before anything is written. Otherwise the first write could
    // already be part of the initial result, and the count of 2 awaited below would not be
    // reached.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 1 && exists.has_value(); }));
    EXPECT_FALSE(*exists);

    ASSERT_TRUE(run(first_->doc(u"families/f1/devices/d1"_s).set(ValueMap{{u"name"_s, u"laptop"_s}})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), QStringList{u"laptop"_s});

    // One commit removes d1, adds d2 and writes to another family's collection. The listener must
    // get it as one snapshot: a half-applied third entry would be laptop and desk together, or
    // empty. "elsewhere" must not appear.
    auto batch = first_->batch();
    batch.set(first_->doc(u"families/f1/devices/d2"_s), ValueMap{{u"name"_s, u"desk"_s}});
    batch.remove(first_->doc(u"families/f1/devices/d1"_s));
    batch.set(first_->doc(u"families/f2/devices/d9"_s), ValueMap{{u"name"_s, u"elsewhere"_s}});
    ASSERT_TRUE(run(batch.commit()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 3 && *exists; }));
    EXPECT_EQ(seen.back(), QStringList{u"desk"_s});
}

TEST_F(SharedDocumentsTest, ConcurrentIncrementsThroughBothStoresAreAllKept) {
    // update() needs a document that exists, so the counter is created first.
    ASSERT_TRUE(run(first_->doc(u"counters/c"_s).set(ValueMap{{u"n"_s, 0}})));
    // Issued together: each store's commits run on its own thread, against the other's.
    constexpr int kEach = 25;
    int done = 0;
    // A QCoro task starts when it is called, so all 50 updates are issued by the loop below before
    // the first is waited for.
    std::vector<QCoro::Task<Expected<void>>> tasks;
    for (int i = 0; i < kEach; ++i) {
        for (Firestore* store : {first_.get(), second_.get()}) {
            // The increment is sent as an operation, not as a number worked out here from an
            // earlier read, so no update depends on what this test last saw.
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
    // identicalTo also compares the kind: 25 increments from each store must give the integer 50,
    // not 50.0.
    EXPECT_TRUE(read->data().value(u"n"_s).identicalTo(Value(2 * kEach)));
}

TEST_F(SharedDocumentsTest, ATransactionSeesTheOtherStoresWriteAndRunsAgain) {
    ASSERT_TRUE(run(first_->doc(u"acc/a"_s).set(ValueMap{{u"n"_s, 0}})));
    int attempts = 0;
    // run() waits for the transaction within this statement, so the locals captured by reference
    // stay valid through every attempt.
    auto result = run(first_->runTransaction<void>([&](Transaction& tx) -> QCoro::Task<Expected<void>> {
        ++attempts;
        auto a = co_await tx.get(first_->doc(u"acc/a"_s));
        if (!a) co_return a.error();
        // Only the first attempt is disturbed. The write lands after the transaction's read and
        // before its commit; repeating it each time would overtake every attempt.
        if (attempts == 1) {
            auto other = second_->doc(u"acc/a"_s).set(ValueMap{{u"n"_s, 100}});
            EXPECT_TRUE(co_await std::move(other));
        }
        // Attempt 1 read 0 and would store 1 over the other store's 100. Attempt 2 reads 100 and
        // stores 101, the value checked at the end.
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
    // The listener must be working before its connection is ended, or the test would show a late
    // start instead of a recovery.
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
    // Starts at -1 so that the empty collection's first snapshot, with size 0, can be told from no
    // snapshot at all.
    int heard = -1;
    auto subscription = second_->collection(u"bulk"_s).snapshots([&](const Expected<QuerySnapshot>& snapshot) {
        if (snapshot) heard = int(snapshot->size());
    });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard == 0; }));
    // Paths far beyond one notification's 8000 bytes.
    auto batch = first_->batch();
    // Each path has 46 characters plus the digits of i, which makes 19,490 characters for the 400
    // paths.
    for (int i = 0; i < 400; ++i)
        batch.set(first_->doc(u"bulk/%1-%2"_s.arg(QString(40, u'x')).arg(i)), ValueMap{{u"i"_s, i}});
    ASSERT_TRUE(run(batch.commit()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard == 400; }));
}


// A commit is written in a few statements for all its documents: a path written more
// than once ends as its last write left it (with that write's index entries only), and
// reading many paths at once answers each as reading it alone does.
TEST(PgDocumentStoreTest, ACommitEndsEachPathAtItsLastWriteAndManyPathsReadAsOne) {
    QString dsn;
    KESTROVA_REQUIRE_POSTGRES(dsn);
    auto store = postgres::PgDocumentStore::open(dsn, {});
    ASSERT_TRUE(store) << store.error().message.toStdString();
    // n is stored both as a number and in the tag, so document(a, 3) has the tag "t3" and a query
    // by tag tells which write is still indexed.
    const auto document = [](const QString& path, int n) {
        return std::make_shared<const Document>(Document{path, ValueMap{{u"n"_s, n}, {u"tag"_s, u"t%1"_s.arg(n)}}, 0});
    };
    const QString a = u"c/a"_s, b = u"c/b"_s, gone = u"c/gone"_s;
    const auto commit = [&](const std::vector<DocumentStore::Write>& writes) {
        ASSERT_TRUE((*store)->beginCommit());
        ASSERT_TRUE((*store)->commitVersion());
        auto done = (*store)->commit(writes);
        ASSERT_TRUE(done) << done.error().message.toStdString();
    };
    // Stored by an earlier commit, so that the removal in the next one has something to remove.
    commit({{gone, document(gone, 9)}});
    // A null document removes the path. In list order a goes 1, 3 and ends at 3; b goes 2,
    // removed, 4 and ends at 4; gone loses its 9.
    commit({{a, document(a, 1)}, {b, document(b, 2)}, {a, document(a, 3)}, {gone, nullptr}, {b, nullptr},
            {b, document(b, 4)}});

    // Answers come back by position, one for each path asked: a is asked twice and answered twice.
    const auto many = (*store)->getMany({b, u"c/none"_s, a, gone, a});
    ASSERT_EQ(many.size(), 5u);
    // The outer result says whether the read worked; the pointer inside is null for a path without
    // a document, whether never written or removed.
    for (const auto& one : many) ASSERT_TRUE(one);
    EXPECT_EQ((*many[0])->data.find(u"n")->asInteger().value_or(0), 4);
    EXPECT_FALSE(*many[1]);
    EXPECT_EQ((*many[2])->data.find(u"n")->asInteger().value_or(0), 3);
    EXPECT_FALSE(*many[3]);
    EXPECT_EQ((*many[4])->data.find(u"n")->asInteger().value_or(0), 3);

    // Through the index: the earlier values of a and b left no entries behind.
    for (int n : {1, 2, 3, 4, 9}) {
        CoreQuery query;
        query.collectionPath = u"c"_s;
        query.filters.push_back(*makeFilter(u"tag"_s, Operator::Equal, u"t%1"_s.arg(n), query.collectionPath));
        auto found = (*store)->runQuery(query);
        ASSERT_TRUE(found) << found.error().message.toStdString();
        // Only t3 and t4 are still in place. t1 and t2 were overwritten within the commit, and t9
        // went with its document.
        EXPECT_EQ(found->size(), n == 3 || n == 4 ? 1u : 0u) << n;
    }
}

}  // namespace
