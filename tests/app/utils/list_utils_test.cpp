/*
 * Checks that two lists count as equal when they hold the same elements equally often, in whatever
 * order, and that comparing leaves the caller's lists untouched. String cases run from a table;
 * numbers have a test of their own.
 */
#include "app/utils/list_utils.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct ArraysAreEqualCase {
    const char* name;
    QStringList a;
    QStringList b;
    bool equal;
};

class ArraysAreEqualTest : public testing::TestWithParam<ArraysAreEqualCase> {};

TEST_P(ArraysAreEqualTest, ComparesSortedCopiesElementByElement) {
    const auto& c = GetParam();
    // Named, modifiable copies, so a sort done in place inside the call would show up against c.a
    // and c.b afterwards.
    QStringList a = c.a;
    QStringList b = c.b;
    EXPECT_EQ(arraysAreEqual(a, b), c.equal);
    EXPECT_EQ(arraysAreEqual(b, a), c.equal);
    // The caller's lists keep their order.
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    ListUtils, ArraysAreEqualTest,
    testing::Values(ArraysAreEqualCase{"OrderDisregarded", {u"b"_s, u"a"_s}, {u"a"_s, u"b"_s}, true},
                    // Joined, both read "abc"; as answers they differ.
                    ArraysAreEqualCase{"SplitDifferently", {u"ab"_s, u"c"_s}, {u"a"_s, u"bc"_s}, false},
                    ArraysAreEqualCase{"DifferentLengths", {u"a"_s}, {u"a"_s, u"a"_s}, false},
                    ArraysAreEqualCase{"RepeatsCount", {u"a"_s, u"a"_s, u"b"_s}, {u"a"_s, u"b"_s, u"b"_s}, false},
                    ArraysAreEqualCase{"BothEmpty", {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListUtils, ComparesNumbersByValue) {
    EXPECT_TRUE(arraysAreEqual(std::vector<int>{3, 1, 2}, std::vector<int>{1, 2, 3}));
    // Both lists join to "123", yet 1, 23 and 3, 12 differ element by element.
    EXPECT_FALSE(arraysAreEqual(std::vector<int>{1, 23}, std::vector<int>{12, 3}));
}

}  // namespace
