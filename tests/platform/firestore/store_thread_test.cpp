#include "tests/platform/firestore/firestore_test_fixture.h"

#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using firestore_testing::FirestoreFixture;

namespace {

using StoreThreadTest = FirestoreFixture;

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& out) {
    out.emplace(co_await std::move(task));
}

// The file is read and written on the store's own thread: the UI thread is free while
// it works, and the task resumes only once the answer is back.
TEST_F(StoreThreadTest, TheUiThreadRunsItsEventsWhileTheStoreWorks) {
    class RecordThread : public AccessPolicy {
    public:
        bool allows(const AccessRequest&) const override {
            thread = QThread::currentThread();
            return true;
        }
        mutable std::atomic<QThread*> thread = nullptr;
    };
    auto policy = std::make_shared<RecordThread>();
    db().setAccessPolicy(policy);

    std::optional<Expected<void>> written;
    bool resultWasPendingWhenTheTimerRan = false;
    QTimer::singleShot(0, [&] { resultWasPendingWhenTheTimerRan = !written; });
    auto writing = capture(db().doc(u"c/d"_s).set(ValueMap{{u"n"_s, 1}}), written);
    EXPECT_FALSE(written);  // suspended: the call returned before the answer
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(*written);
    EXPECT_TRUE(resultWasPendingWhenTheTimerRan);
    ASSERT_NE(policy->thread.load(), nullptr);
    EXPECT_NE(policy->thread.load(), QThread::currentThread());
}

// Writes that nobody awaits still apply in the order they were issued, before any read
// issued after them, and listeners see them in that order.
TEST_F(StoreThreadTest, UnawaitedWritesApplyInOrder) {
    std::vector<qint64> seen;
    auto subscription = db().doc(u"c/d"_s).snapshots([&](const Expected<DocumentSnapshot>& s) {
        ASSERT_TRUE(s);
        if (s->exists()) seen.push_back(*s->data().value(u"n"_s).asInteger());
    });
    for (int n = 1; n <= 50; ++n) (void)db().doc(u"c/d"_s).set(ValueMap{{u"n"_s, n}});
    auto read = run(db().doc(u"c/d"_s).get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data().value(u"n"_s), Value(50));
    testing_support::drainEvents();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 50);
}

// Two transactions that read the same document before either commits: the second
// commit finds the document changed and runs again, so no increment is lost.
TEST_F(StoreThreadTest, InterleavedTransactionsRetryInsteadOfLosingAWrite) {
    ASSERT_TRUE(run(db().doc(u"c/counter"_s).set(ValueMap{{u"n"_s, 0}})));
    int attempts = 0;
    auto increment = [&] {
        return db().runTransaction<void>([&](Transaction& tx) -> QCoro::Task<Expected<void>> {
            ++attempts;
            auto read = co_await tx.get(db().doc(u"c/counter"_s));
            if (!read) co_return read.error();
            tx.update(db().doc(u"c/counter"_s), ValueMap{{u"n"_s, *read->data().value(u"n").asInteger() + 1}});
            co_return Expected<void>();
        });
    };
    std::optional<Expected<void>> first, second;
    auto a = capture(increment(), first);
    auto b = capture(increment(), second);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(run(db().doc(u"c/counter"_s).get())->data().value(u"n"_s), Value(2));
}

#ifndef QT_NO_DEBUG
using StoreThreadDeathTest = FirestoreFixture;

// Answers are delivered on the UI thread, to the caller's state: a request from another
// thread would have it touched from two.
TEST_F(StoreThreadDeathTest, ARequestOffTheUiThreadStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread worker([&] { auto reading = db().doc(u"c/d"_s).get(); });
            worker.join();
        },
        "off the UI thread");
}
#endif

}  // namespace
