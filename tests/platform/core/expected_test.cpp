/*
 * Checks a result type that holds either a value or an error: fallbacks, chained steps, mapped
 * values, the form without a value, and the stop on reading the wrong side. A chain hands the
 * first error on unchanged and skips the steps after it.
 */
#include "platform/core/expected.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace {

const Error kMissing{u"not-found"_s, u"no document at users/u1"_s};

// Fails on odd numbers, so the starting value decides at which step a chain stops: 32 passes
// twice, 6 passes once.
Expected<int> half(int n) {
    if (n % 2 != 0) return Error{u"invalid-argument"_s, u"odd"_s};
    return n / 2;
}

TEST(Expected, ValueOrGivesTheValueOrTheFallback) {
    EXPECT_EQ(Expected<int>(4).value_or(-1), 4);
    EXPECT_EQ(Expected<int>(kMissing).value_or(-1), -1);
    // A value that can only move out of a temporary.
    Expected<std::unique_ptr<int>> owned(std::make_unique<int>(7));
    // The fallback form moves the pointer out, so the Expected has to be given up with std::move.
    EXPECT_EQ(*std::move(owned).value_or(nullptr), 7);
    EXPECT_EQ(Expected<std::unique_ptr<int>>(kMissing).value_or(nullptr), nullptr);
}

TEST(Expected, AndThenChainsStepsUntilTheFirstError) {
    // 32 becomes 16, then 8.
    const auto eight = Expected<int>(32).and_then(half).and_then(half);
    ASSERT_TRUE(eight);
    EXPECT_EQ(*eight, 8);

    int calls = 0;
    const auto counted = [&](int n) { ++calls; return half(n); };
    // 6 becomes 3, and the second call fails on 3. Both calls were made, hence the count of 2.
    const auto odd = Expected<int>(6).and_then(counted).and_then(counted);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().code, u"invalid-argument"_s);
    EXPECT_EQ(calls, 2);

    // Starts with an error, so the step is not called and the count stays at 2.
    const auto missing = Expected<int>(kMissing).and_then(counted);
    EXPECT_EQ(missing.error(), kMissing);
    EXPECT_EQ(calls, 2);
}

TEST(Expected, TransformMapsTheValueAndKeepsTheError) {
    const auto text = Expected<int>(3).transform([](int n) { return QString::number(n * 2); });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"6"_s);
    const auto failed = Expected<int>(kMissing).transform([](int n) { return QString::number(n); });
    EXPECT_EQ(failed.error(), kMissing);

    int seen = 0;
    // A function that returns nothing turns the result into the form without a value.
    const Expected<void> done = Expected<int>(5).transform([&](int n) { seen = n; });
    EXPECT_TRUE(done);
    EXPECT_EQ(seen, 5);
}

TEST(Expected, TheNoValueFormChainsToo) {
    const auto next = Expected<void>().and_then([] { return Expected<int>(1); });
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 1);
    // The step must not run; if it did, ADD_FAILURE would fail the test.
    const auto skipped = Expected<void>(kMissing).and_then([]() -> Expected<int> { ADD_FAILURE(); return 1; });
    EXPECT_EQ(skipped.error(), kMissing);
    EXPECT_EQ(*Expected<void>().transform([] { return 2; }), 2);
}

// Reading the wrong side is a programming error: it stops the program in every build,
// naming the error that was not looked at, rather than throwing out of an event handler.
using ExpectedDeathTest = ::testing::Test;

TEST_F(ExpectedDeathTest, ReadingTheValueOfAnErrorStopsAndNamesTheError) {
    // In this style gtest starts the test program anew for each death check instead of only
    // forking, which is more reliable when threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Expected<int> missing(kMissing);
    // The pattern is a regular expression, so the brackets are escaped.
    EXPECT_DEATH((void)missing.value(), "value\\(\\) of an error: not-found: no document at users/u1");
    EXPECT_DEATH((void)*missing, "not-found: no document at users/u1");
    Expected<QString> text(kMissing);
    // Access through the arrow is checked just like value() and the star.
    EXPECT_DEATH((void)text->size(), "not-found: no document at users/u1");
    EXPECT_DEATH((void)std::move(text).value(), "not-found");
}

TEST_F(ExpectedDeathTest, ReadingTheErrorOfASuccessStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)Expected<int>(1).error(), "error\\(\\) of a value");
    EXPECT_DEATH((void)Expected<void>().error(), "error\\(\\) of a value");
}

}  // namespace
