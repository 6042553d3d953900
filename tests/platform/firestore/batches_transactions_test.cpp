/*
 * Exercises grouped writes on a live store: batches that apply whole or not at all, transactions
 * that read, write and retry on conflict, and the sweep of documents whose ttl has passed. The
 * cases run on both storage engines through the parameter of the shared fixture. A case seeds
 * documents, blocks in run() until the task ends, then reads the stored values back, so that the
 * returned error and the lasting effect are both checked. Time comes from the fixture's now_,
 * which the sweep test moves by hand.
 */
#include "tests/platform/firestore/firestore_test_fixture.h"

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using firestore_testing::EngineFixture;

namespace {

class BatchesAndTransactionsTest : public EngineFixture {
protected:
    // The marker text stands for a failed read as well as for an absent document. A document that
    // exists but lacks the field does not take this branch.
    Value field(const QString& path, const QString& name) {
        auto snapshot = run(db().doc(path).get());
        return snapshot && snapshot->exists() ? snapshot->data().value(name) : Value(u"<missing>"_s);
    }
};

TEST_P(BatchesAndTransactionsTest, BatchIsAllOrNothing) {
    ASSERT_TRUE(run(db().doc(u"c/keep"_s).set(ValueMap{{u"v"_s, 1}})));
    auto batch = db().batch();
    batch.set(db().doc(u"c/new"_s), ValueMap{{u"v"_s, 2}});
    batch.update(db().doc(u"c/keep"_s), ValueMap{{u"v"_s, 3}});
    batch.update(db().doc(u"c/missing"_s), ValueMap{{u"v"_s, 4}});  // fails: nothing may apply
    auto result = run(batch.commit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"not-found"_s);
    EXPECT_EQ(field(u"c/new"_s, u"v"_s), Value(u"<missing>"_s));
    EXPECT_EQ(field(u"c/keep"_s, u"v"_s), Value(1));

    // Later writes in one batch see the earlier ones.
    auto ordered = db().batch();
    ordered.set(db().doc(u"c/n"_s), ValueMap{{u"v"_s, 1}});
    ordered.update(db().doc(u"c/n"_s), ValueMap{{u"v"_s, Value::increment(1)}});
    ASSERT_TRUE(run(ordered.commit()));
    EXPECT_TRUE(field(u"c/n"_s, u"v"_s).identicalTo(Value(2)));
    EXPECT_EQ(run(ordered.commit()).error().code, u"failed-precondition"_s);  // only once
}

TEST_P(BatchesAndTransactionsTest, BatchHoldsAtMostFiveHundredWrites) {
    auto full = db().batch();
    for (int i = 0; i < 500; ++i) full.set(db().doc(u"c/d%1"_s.arg(i)), ValueMap{{u"i"_s, i}});
    ASSERT_TRUE(run(full.commit()));
    EXPECT_EQ(run(db().collection(u"c"_s).get())->size(), 500);

    auto tooMany = db().batch();
    // Deleting d0 to d500 makes 501 writes, one over the limit. d0 to d499 exist, so even a partly
    // applied batch would bring the count below 500.
    for (int i = 0; i < 501; ++i) tooMany.remove(db().doc(u"c/d%1"_s.arg(i)));
    auto result = run(tooMany.commit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"invalid-argument"_s);
    EXPECT_EQ(run(db().collection(u"c"_s).get())->size(), 500);
}

TEST_P(BatchesAndTransactionsTest, TransactionReadsThenWrites) {
    ASSERT_TRUE(run(db().doc(u"acc/a"_s).set(ValueMap{{u"balance"_s, 10}})));
    auto result = run(db().runTransaction<qint64>([this](Transaction& tx) -> QCoro::Task<Expected<qint64>> {
        auto a = co_await tx.get(db().doc(u"acc/a"_s));
        if (!a) co_return a.error();
        const qint64 balance = *a->data().value(u"balance").asInteger();
        tx.update(db().doc(u"acc/a"_s), ValueMap{{u"balance"_s, balance - 3}});
        tx.set(db().doc(u"acc/b"_s), ValueMap{{u"balance"_s, 3}});
        co_return balance;
    }));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 10);
    EXPECT_EQ(field(u"acc/a"_s, u"balance"_s), Value(7));
    EXPECT_EQ(field(u"acc/b"_s, u"balance"_s), Value(3));

    // A read after a write is refused and nothing is written.
    auto late = run(db().runTransaction<bool>([this](Transaction& tx) -> QCoro::Task<Expected<bool>> {
        tx.set(db().doc(u"acc/c"_s), ValueMap{});
        auto read = co_await tx.get(db().doc(u"acc/a"_s));
        if (!read) co_return read.error();
        co_return true;
    }));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, u"invalid-argument"_s);
    // The refused set carried an empty map, so this checks the document, not the field: the marker
    // comes back because acc/c does not exist.
    EXPECT_EQ(field(u"acc/c"_s, u"x"_s), Value(u"<missing>"_s));
}

TEST_P(BatchesAndTransactionsTest, ConflictingWriteMakesTheTransactionRetry) {
    ASSERT_TRUE(run(db().doc(u"acc/a"_s).set(ValueMap{{u"n"_s, 0}})));
    int attempts = 0;
    auto result = run(db().runTransaction<void>([&](Transaction& tx) -> QCoro::Task<Expected<void>> {
        ++attempts;
        auto a = co_await tx.get(db().doc(u"acc/a"_s));
        if (!a) co_return a.error();
        // The write goes through db(), not tx, so it is outside the transaction. It needs no
        // await, since a QCoro task starts running when called. Without the guard the second
        // attempt would meet a conflict too.
        if (attempts == 1)  // someone else writes between our read and our commit
            (void)db().doc(u"acc/a"_s).set(ValueMap{{u"n"_s, 100}});
        // The first attempt reads 0 and queues 1, but its commit finds acc/a changed. The second
        // reads 100 and commits 101.
        tx.update(db().doc(u"acc/a"_s), ValueMap{{u"n"_s, *a->data().value(u"n").asInteger() + 1}});
        co_return Expected<void>();
    }));
    ASSERT_TRUE(result);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(field(u"acc/a"_s, u"n"_s), Value(101));  // the other write was not lost
}

TEST_P(BatchesAndTransactionsTest, EndlessConflictFailsWithAborted) {
    int attempts = 0;
    auto result = run(db().runTransaction<void>(
        [&](Transaction& tx) -> QCoro::Task<Expected<void>> {
            ++attempts;
            // Reading an absent document succeeds, so the first attempt goes on. The outside write
            // then creates the document, which counts as a conflict as well.
            auto a = co_await tx.get(db().doc(u"acc/a"_s));  // missing at first
            if (!a) co_return a.error();
            (void)db().doc(u"acc/a"_s).set(ValueMap{{u"n"_s, attempts}});
            // If an attempt had committed, the final read would find -1. It finds 3, the outside
            // write of the third and last attempt allowed.
            tx.set(db().doc(u"acc/a"_s), ValueMap{{u"n"_s, -1}});
            co_return Expected<void>();
        },
        3));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"aborted"_s);
    EXPECT_TRUE(result.error().message.contains(u"[cloud_firestore/aborted]"_s));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(field(u"acc/a"_s, u"n"_s), Value(3));
}

TEST_P(BatchesAndTransactionsTest, ExpiredDocumentsAreSwept) {
    const Timestamp past{now_.seconds - 1, 0};
    // One nanosecond past the store's time is not yet expired, while a ttl equal to now_ is.
    // Together they fix the boundary of the sweep.
    const Timestamp soon{now_.seconds, now_.nanoseconds + 1};
    ASSERT_TRUE(run(db().doc(u"notifications/old"_s).set(ValueMap{{u"ttl"_s, past}})));
    ASSERT_TRUE(run(db().doc(u"accounts/a/mode_rule/r"_s).set(ValueMap{{u"ttl"_s, now_}})));
    ASSERT_TRUE(run(db().doc(u"notifications/soon"_s).set(ValueMap{{u"ttl"_s, soon}})));
    ASSERT_TRUE(run(db().doc(u"notifications/none"_s).set(ValueMap{{u"ttl"_s, nullptr}})));
    ASSERT_TRUE(run(db().doc(u"notifications/text"_s).set(ValueMap{{u"ttl"_s, u"2001-01-01"_s}})));

    std::vector<QString> removed;
    auto subscription = db().collection(u"notifications"_s).snapshots([&](const Expected<QuerySnapshot>& s) {
        for (const auto& c : s->docChanges())
            if (c.type == DocumentChangeType::Removed) removed.push_back(c.document.id());
    });
    // Lets the listener receive its first snapshot before the sweep, because a removal is reported
    // against what the listener was given before.
    testing_support::drainEvents();

    auto swept = db().deleteExpiredDocuments();
    ASSERT_TRUE(swept);
    EXPECT_EQ(*swept, 2);
    testing_support::drainEvents();
    EXPECT_EQ(removed, std::vector<QString>{u"old"_s});
    EXPECT_FALSE(run(db().doc(u"accounts/a/mode_rule/r"_s).get())->exists());
    EXPECT_TRUE(run(db().doc(u"notifications/soon"_s).get())->exists());

    // The fixture's clock reads now_ by reference, so the reopened store sees the new time. Null
    // and text ttl values still do not expire.
    now_.seconds += 3600;  // an hour later
    reopen();
    EXPECT_EQ(*db().deleteExpiredDocuments(), 1);
    EXPECT_FALSE(run(db().doc(u"notifications/soon"_s).get())->exists());
    EXPECT_TRUE(run(db().doc(u"notifications/none"_s).get())->exists());
    EXPECT_TRUE(run(db().doc(u"notifications/text"_s).get())->exists());
}

KESTROVA_ON_BOTH_ENGINES(BatchesAndTransactionsTest);

}  // namespace
