/*
 * Drives a KeyReadLimiter directly, with small bounds and a clock moved by hand, to pin down how
 * it counts. Callers tell admit who asks and whether the key was found, and its answer depends on
 * misses per caller, asks per caller, misses of the callers together and a ten-minute window. Each
 * test builds its own limiter, so no count carries over.
 */
#include "server/rules/key_read_limiter.h"
#include "tests/support/manual_clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using server::KeyReadLimiter;

namespace {

constexpr bool kLimiterKeyFound = true;
constexpr bool kLimiterKeyMissing = false;

class KeyReadLimiterTest : public ::testing::Test {
protected:
    // Asks `times` times; how many were admitted.
    int ask(KeyReadLimiter& limiter, const QString& caller, bool found, int times) {
        int admitted = 0;
        for (int i = 0; i < times; ++i) admitted += limiter.admit(caller, found) ? 1 : 0;
        return admitted;
    }

    testing_support::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
};

TEST_F(KeyReadLimiterTest, GuessingIsRefusedAfterTheBoundForFoundKeysTooUntilTheWindowEnds) {
    // The other two bounds are out of reach here, so it is the fifth miss that closes the window.
    KeyReadLimiter limiter(clock, {.missesPerCaller = 5, .asksPerCaller = 100, .missesOverall = 1000});
    EXPECT_EQ(ask(limiter, u"u/guesser"_s, kLimiterKeyMissing, 8), 5);
    // A refusal of a key that exists looks like one of a key that does not.
    EXPECT_FALSE(limiter.admit(u"u/guesser"_s, kLimiterKeyFound));
    // Others have counts of their own, those signed out one between them.
    EXPECT_TRUE(limiter.admit(u"u/parent"_s, kLimiterKeyMissing));
    EXPECT_EQ(ask(limiter, QString(), kLimiterKeyMissing, 6), 5);

    // The window began with the first ask and the clock has not moved since, so 599 seconds is
    // still inside it and 600 is the first moment outside.
    clock.advance(599s);
    EXPECT_FALSE(limiter.admit(u"u/guesser"_s, kLimiterKeyFound));
    clock.advance(1s);
    EXPECT_TRUE(limiter.admit(u"u/guesser"_s, kLimiterKeyFound));
    // The found key just admitted used up no miss, so five of the eight pass again.
    EXPECT_EQ(ask(limiter, u"u/guesser"_s, kLimiterKeyMissing, 8), 5);
}

TEST_F(KeyReadLimiterTest, AsksForFoundKeysHaveAWiderBoundOfTheirOwn) {
    KeyReadLimiter limiter(clock, {.missesPerCaller = 5, .asksPerCaller = 30, .missesOverall = 1000});
    EXPECT_EQ(ask(limiter, u"u/poller"_s, kLimiterKeyFound, 29), 29);
    // This miss is the thirtieth ask: 29 found and 1 missing reach asksPerCaller, though only one
    // of the five misses is spent.
    EXPECT_TRUE(limiter.admit(u"u/poller"_s, kLimiterKeyMissing));
    EXPECT_FALSE(limiter.admit(u"u/poller"_s, kLimiterKeyFound));
    clock.advance(10min);
    EXPECT_TRUE(limiter.admit(u"u/poller"_s, kLimiterKeyFound));
}

TEST_F(KeyReadLimiterTest, ManyCallersTogetherMissOnlyUpToTheSharedBound) {
    KeyReadLimiter limiter(clock, {.missesPerCaller = 5, .asksPerCaller = 100, .missesOverall = 12});
    int admitted = 0;
    // The first two callers get 5 each, the third 2 and the other seven none: 5 + 5 + 2 = 12.
    for (int i = 0; i < 10; ++i) admitted += ask(limiter, u"u/identity-%1"_s.arg(i), kLimiterKeyMissing, 5);
    EXPECT_EQ(admitted, 12);
    // Meanwhile nobody's asks tell which keys exist.
    EXPECT_FALSE(limiter.admit(u"u/parent"_s, kLimiterKeyFound));
    clock.advance(10min);
    EXPECT_TRUE(limiter.admit(u"u/parent"_s, kLimiterKeyFound));
}

TEST_F(KeyReadLimiterTest, AClockSetBackEndsTheWindow) {
    KeyReadLimiter limiter(clock, {.missesPerCaller = 2, .asksPerCaller = 100, .missesOverall = 1000});
    EXPECT_EQ(ask(limiter, u"u/a"_s, kLimiterKeyMissing, 3), 2);
    // Back at 8:00, a window begun at 9:00 would otherwise keep this caller out for over an hour.
    clock.advance(-1h);
    EXPECT_TRUE(limiter.admit(u"u/a"_s, kLimiterKeyMissing));
}

TEST_F(KeyReadLimiterTest, OldCallersAreForgottenSoMemoryStaysBounded) {
    KeyReadLimiter limiter(clock,
                           {.missesPerCaller = 2, .asksPerCaller = 100, .missesOverall = 100000, .callersKept = 50});
    for (int i = 0; i < 40; ++i) limiter.admit(u"u/early-%1"_s.arg(i), kLimiterKeyMissing);
    clock.advance(10min);
    // Windows that have ended make room first.
    for (int i = 0; i < 20; ++i) limiter.admit(u"u/late-%1"_s.arg(i), kLimiterKeyMissing);
    // 40 early and 20 late callers would make 60, over callersKept; dropping the 40 ended windows
    // leaves 20.
    EXPECT_EQ(limiter.callersTracked(), 20);
    // With every window still running, the oldest goes.
    EXPECT_EQ(ask(limiter, u"u/late-0"_s, kLimiterKeyMissing, 2), 1);
    // The flood's windows now start a second after those of the late callers, which makes u/late-0
    // one of the oldest.
    clock.advance(1s);
    for (int i = 0; i < 1000; ++i) limiter.admit(u"u/flood-%1"_s.arg(i), kLimiterKeyMissing);
    EXPECT_EQ(limiter.callersTracked(), 50);
    EXPECT_TRUE(limiter.admit(u"u/late-0"_s, kLimiterKeyMissing));  // forgotten, so counted afresh
}

TEST_F(KeyReadLimiterTest, CallersOnSeveralThreadsGetExactlyTheBound) {
    KeyReadLimiter limiter(clock, {.missesPerCaller = 50, .asksPerCaller = 100, .missesOverall = 1000});
    std::atomic<int> admitted = 0;
    std::vector<std::thread> threads;
    // Four threads ask 160 times in all, but 40 asks from one thread cannot reach 50, so the bound
    // is met only if the threads' misses land in one count.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i)
                if (limiter.admit(u"u/shared"_s, kLimiterKeyMissing)) ++admitted;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(admitted.load(), 50);
}

}  // namespace
