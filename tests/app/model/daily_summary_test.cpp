/*
 * Checks how DailySummary turns a loosely typed stored map into counts, amounts and seconds, and
 * which damaged maps it rejects. One valid document serves as the base, and the tests replace or
 * remove single keys in a copy. A failed read is returned to the caller as an error result, not
 * thrown. The remaining tests cover picking avatars by id and copying an ActivitiesAgenda.
 */
#include "app/model/activities_agenda.h"
#include "app/model/daily_summary.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Mixes the accepted forms on purpose: an amount as text or number, seconds with a fraction, and
// counts given as a list or as text. There is no entry for steps, which then takes its default.
ValueMap summaryDocument() {
    return ValueMap{{u"linkedSmartIds"_s, ValueList{u"avat_a1"_s}},
                    {u"avatarMap"_s, ValueMap{{u"a1"_s, u"Ann"_s}}},
                    {u"deviceMap"_s, ValueMap{}},
                    {u"profileMap"_s, ValueMap{}},
                    {u"date"_s, Timestamp{1'714'521'600, 0}},
                    {u"countOfSessions"_s, 3},
                    {u"earned"_s, ValueMap{{u"tokens"_s, u"7.25"_s}}},
                    {u"spent"_s, ValueMap{}},
                    {u"start"_s, ValueMap{{u"poketMoney"_s, 3.125}}},
                    {u"spentSeconds"_s, 90.7},
                    {u"secondsOnPoints"_s, 0},
                    {u"activities"_s, ValueMap{{u"completed"_s, ValueList{1, 2, 3}}, {u"created"_s, u"4"_s}}}};
}

TEST(DailySummaryTest, ReadsCountsAmountsAndSeconds) {
    const auto summary = DailySummary::fromDocumentSnapshot(u"d1"_s, summaryDocument());
    ASSERT_TRUE(summary.hasValue()) << summary.error().message.toStdString();
    // A list counts by its length, so three entries give 3. The text "4" is parsed as a number
    // rather than measured, and a missing count is 0.
    EXPECT_EQ(summary->activities.completed, 3);
    EXPECT_EQ(summary->activities.created, 4);
    EXPECT_EQ(summary->activities.opening, 0);
    // The fraction is cut off, not rounded: 90.7 becomes 90.
    EXPECT_EQ(summary->spentSeconds, 90);
    // Tokens are rounded to one decimal, 7.25 to 7.3, while poketMoney below keeps two, 3.125 to
    // 3.13.
    EXPECT_EQ(summary->earned.tokens, 7.3);
    EXPECT_EQ(summary->start.poketMoney, 3.13);
    EXPECT_EQ(summary->steps, StepsReward{});
    ValueMap textSeconds = summaryDocument();
    textSeconds.insert(u"spentSeconds"_s, u"120"_s);
    EXPECT_EQ(DailySummary::fromDocumentSnapshot(u"d1"_s, textSeconds)->spentSeconds, 120);
    // Counts beyond the 64-bit range saturate instead of converting out of range.
    ValueMap huge = summaryDocument();
    // 1e19 lies above the largest 64-bit value, about 9.22e18. The negative case arrives as text,
    // so both input forms are held to the limits.
    huge.insert(u"spentSeconds"_s, 1e19);
    huge.insert(u"secondsOnPoints"_s, u"-1e30"_s);
    const auto saturated = DailySummary::fromDocumentSnapshot(u"d1"_s, huge);
    ASSERT_TRUE(saturated.hasValue());
    EXPECT_EQ(saturated->spentSeconds, std::numeric_limits<qint64>::max());
    EXPECT_EQ(saturated->secondsOnPoints, std::numeric_limits<qint64>::min());
}

// Without a value the key is removed; otherwise the value replaces the one in the base document.
struct BrokenSummaryCase {
    const char* name;
    QString key;
    std::optional<Value> value;
};

class BrokenSummaryTest : public ::testing::TestWithParam<BrokenSummaryCase> {};

TEST_P(BrokenSummaryTest, FailsForTheCaller) {
    ValueMap document = summaryDocument();
    if (GetParam().value) document.insert(GetParam().key, *GetParam().value);
    else document.remove(GetParam().key);
    EXPECT_FALSE(DailySummary::fromDocumentSnapshot(u"d1"_s, document).hasValue());
}

// Whole-number doubles are accepted for seconds but not for countOfSessions, and a bare 3 for
// completed fails because it has no length. The names become test names, so they may hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenSummaryTest,
    ::testing::Values(BrokenSummaryCase{"NoSecondsOnPoints", u"secondsOnPoints"_s, std::nullopt},
                      BrokenSummaryCase{"WordsForSeconds", u"spentSeconds"_s, Value(u"long"_s)},
                      BrokenSummaryCase{"DoubleCount", u"countOfSessions"_s, Value(3.0)},
                      BrokenSummaryCase{"NoDate", u"date"_s, std::nullopt},
                      BrokenSummaryCase{"EarnedNotAMap", u"earned"_s, Value(5)},
                      BrokenSummaryCase{"CompletedWithoutLength", u"activities"_s, Value(ValueMap{{u"completed"_s, 3}})},
                      BrokenSummaryCase{"NoActivities", u"activities"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DailySummaryTest, ListsItsAvatarsInTheGivenOrder) {
    auto summary = *DailySummary::fromDocumentSnapshot(u"d1"_s, summaryDocument());
    summary.avatarMap = ValueMap{{u"b"_s, 1}, {u"a"_s, 2}};
    // A local type with nothing but an id, which is all getAvatar needs from the elements it
    // filters.
    struct Kid {
        QString id;
    };
    // The result follows the order of the given list, a then b, and drops c, which the map does
    // not contain.
    const auto kids = summary.getAvatar(std::vector<Kid>{{u"a"_s}, {u"c"_s}, {u"b"_s}});
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].id, u"a"_s);
    EXPECT_EQ(kids[1].id, u"b"_s);
}

TEST(ActivitiesAgendaTest, CopiesReplaceTheGivenCounts) {
    const ActivitiesAgenda agenda{u"avat_a"_s, 1, 2, 3, 4, 5};
    // A count of 0 is a given value and must replace the old one, not be taken for "unchanged".
    // Fields left out keep their values.
    const ActivitiesAgenda copy = agenda.copyWith({.rejected = 0});
    EXPECT_EQ(copy.rejected, 0);
    EXPECT_EQ(copy.completed, 5);
    EXPECT_NE(copy, agenda);
    EXPECT_EQ(agenda.copyWith({}), agenda);
}

}  // namespace
