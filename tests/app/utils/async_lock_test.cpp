/*
 * Checks that AsyncLock lets coroutines in one at a time in the order they asked, and that a free
 * lock is taken without suspending. Each holder writes its number on entering and the negative on
 * leaving to a shared trace, so overlapping holders would show up as two positive numbers in a
 * row.
 */
#include "app/utils/async_lock.h"
#include "tests/support/test_support.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <vector>

using testing_support::processEventsUntil;

namespace {

// Holds the lock across a wait (a zero timer per step), recording where it is.
QCoro::Task<void> holdAcrossWaits(AsyncLock& lock, int who, std::vector<int>& trace, int* done) {
    auto acquiring = lock.acquire();
    AsyncLock::Guard guard = co_await std::move(acquiring);
    trace.push_back(who);
    for (int step = 0; step < 3; ++step) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        // Each wait goes back to the event loop, which gives the other coroutines a chance to
        // break in.
        co_await qCoro(timer).waitForTimeout();
    }
    // Written while the guard is still in scope, so the next holder's number can only follow it.
    trace.push_back(-who);
    ++*done;
}

TEST(AsyncLockTest, HoldersRunOneAtATimeInArrivalOrder) {
    AsyncLock lock;
    std::vector<int> trace;
    int done = 0;
    auto first = holdAcrossWaits(lock, 1, trace, &done);
    auto second = holdAcrossWaits(lock, 2, trace, &done);
    auto third = holdAcrossWaits(lock, 3, trace, &done);
    EXPECT_TRUE(lock.isLocked());
    // The first holder is suspended in its timer wait with the lock held; the other two are queued
    // in acquire.
    EXPECT_EQ(lock.waiting(), 2);
    ASSERT_TRUE(processEventsUntil([&] { return done == 3; }));
    EXPECT_EQ(trace, (std::vector<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLockTest, AFreeLockIsTakenWithoutWaitingAndAGuardCanLetGoEarly) {
    AsyncLock lock;
    bool ran = false;
    auto task = [](AsyncLock& lock, bool& ran) -> QCoro::Task<void> {
        auto acquiring = lock.acquire();
        AsyncLock::Guard guard = co_await std::move(acquiring);
        ran = true;
        guard.release();
        EXPECT_FALSE(guard.holds());
    }(lock, ran);
    EXPECT_TRUE(ran);  // no suspension on a free lock
    EXPECT_FALSE(lock.isLocked());
}

}  // namespace
