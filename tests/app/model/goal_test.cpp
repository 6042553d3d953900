/*
 * Checks goals and the unlocked goals made by redeeming them: reading, writing, copying and the
 * rules for amounts and names. Odd prices and unknown statuses are read leniently and replaced by
 * a default, while a wrong kind in certain other fields fails the read. Copies are stricter than
 * reads and refuse a negative amount with an error. Redeeming takes the goal's displayed text and
 * cost at that moment into a separate record.
 */
#include "app/model/goal.h"
#include "app/model/unlocked_goal.h"

#include "app/utils/device_clock.h"
#include "tests/app/model/records2_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// An unset stored value means the document has no cost key, which differs from Value(), a key
// holding null. Both are expected to read as 0.
struct CostCase {
    std::optional<Value> stored;
    qint64 expected;
};

class GoalCostTest : public ::testing::TestWithParam<CostCase> {};

// A bad price must not fail the read, so the goal is required to exist first and its cost is
// compared afterwards.
TEST_P(GoalCostTest, ReadsAWholeNonNegativePrice) {
    ValueMap document{{u"name"_s, u"Cinema"_s}};
    if (GetParam().stored) document.insert(u"cost"_s, *GetParam().stored);
    const auto goal = Goal::fromDocumentSnapshot(u"g1"_s, document);
    ASSERT_TRUE(goal.hasValue());
    EXPECT_EQ(goal->cost, GetParam().expected);
    EXPECT_EQ(goal->maxRedemptions, 0);
}

// Negative, fractional and text prices become 0 rather than being rounded or parsed: 2.5 gives 0,
// not 2, and "5" gives 0, not 5.
INSTANTIATE_TEST_SUITE_P(Costs, GoalCostTest,
                         ::testing::Values(CostCase{Value(5), 5}, CostCase{Value(-3), 0}, CostCase{Value(2.5), 0},
                                           CostCase{Value(u"5"_s), 0}, CostCase{Value(), 0}, CostCase{std::nullopt, 0},
                                           // a price kept as a double by another client is still that price
                                           CostCase{Value(5.0), 5}, CostCase{Value(-5.0), 0}));

// The two tests that pass written maps through storeRoundTrip run on this fixture.
class GoalTest : public records2_test::LoggingTest {};

// Four keys are stored but eight are written, so unset fields are written as well. Reading the map
// after its trip through the store must give an equal goal. A number as name or a bare text in
// place of the avatar list fails the read.
TEST_F(GoalTest, RoundTripsAndRefusesWrongKinds) {
    const ValueMap document{{u"name"_s, u"Cinema"_s},
                            {u"linkedAvatars"_s, ValueList{u"a1"_s}},
                            {u"cost"_s, 50},
                            {u"maxRedemptions"_s, 2}};
    const auto goal = Goal::fromDocumentSnapshot(u"g1"_s, document);
    ASSERT_TRUE(goal.hasValue());
    const ValueMap written = goal->forRequest();
    EXPECT_EQ(written.keys(), (QList<QString>{u"name"_s, u"description"_s, u"linkedAvatars"_s, u"cost"_s,
                                              u"maxRedemptions"_s, u"img"_s, u"localizedName"_s,
                                              u"localizedDescription"_s}));
    EXPECT_EQ(*Goal::fromDocumentSnapshot(u"g1"_s, storeRoundTrip(u"accounts/acc/goals/g1"_s, written)), *goal);
    EXPECT_FALSE(Goal::fromDocumentSnapshot(u"g1"_s, ValueMap{{u"name"_s, 5}}).hasValue());
    EXPECT_FALSE(Goal::fromDocumentSnapshot(u"g1"_s, ValueMap{{u"linkedAvatars"_s, u"a1"_s}}).hasValue());
}

// Subtracting one from a fresh goal's limit goes below zero and is refused. When both amounts are
// negative the error names cost, so cost is checked before maxRedemptions.
TEST(GoalValues, CopiesRefuseNegativeAmounts) {
    Goal goal;
    const auto lowered = goal.copyWith({.maxRedemptions = goal.maxRedemptions - 1});
    ASSERT_FALSE(lowered.hasValue());
    EXPECT_EQ(lowered.error().message, u"maxRedemptions must be non-negative"_s);
    const auto both = goal.copyWith({.cost = -1, .maxRedemptions = -1});
    EXPECT_EQ(both.error().message, u"cost must be non-negative"_s);
    EXPECT_EQ(goal.copyWith({.cost = 7})->cost, 7);
}

// A goal with a localizedName keeps its own name empty so that the shown text follows the
// translation. Blank input, or input equal to the current translation, must not be stored as an
// override; otherwise the name would stay frozen when the language changes.
TEST(GoalValues, BuiltInGoalsKeepFollowingTheTranslation) {
    records2_test::ScopedTexts texts({{u"goals::cinema"_s, u"Cinema trip"_s}});
    Goal builtIn;
    builtIn.localizedName = u"goals::cinema"_s;
    EXPECT_EQ(builtIn.copyWith({.cost = 3})->name, QString());
    EXPECT_EQ(builtIn.copyWith({.name = u"   "_s})->displayName(), u"Cinema trip"_s);
    EXPECT_EQ(builtIn.copyWith({.name = u"Cinema trip"_s})->name, QString());
    EXPECT_FALSE(builtIn.isNameOverridden());
}

struct GoalStatusCase {
    Value stored;
    UnlockedGoalStatus expected;
};

class UnlockedStatusTest : public ::testing::TestWithParam<GoalStatusCase> {};

// Status names are compared with exact case and spelling. Anything else, null included, reads as
// waiting_approval, so an unclear status does not count as approved.
TEST_P(UnlockedStatusTest, MatchesNamesExactly) {
    const auto unlocked =
        UnlockedGoal::fromDocumentSnapshot(u"u1"_s, ValueMap{{u"status"_s, GetParam().stored}}, Timestamp{});
    ASSERT_TRUE(unlocked.hasValue());
    EXPECT_EQ(unlocked->status, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UnlockedStatusTest,
                         ::testing::Values(GoalStatusCase{u"Approved"_s, UnlockedGoalStatus::waiting_approval},
                                           GoalStatusCase{u"APPROVED_NOT_RECEIVED"_s, UnlockedGoalStatus::waiting_approval},
                                           GoalStatusCase{u"received"_s, UnlockedGoalStatus::received},
                                           GoalStatusCase{Value(), UnlockedGoalStatus::waiting_approval},
                                           GoalStatusCase{u"rejected"_s, UnlockedGoalStatus::rejected}));

// Without a stored creation time the passed-in present is used, and it is then written out. The
// second read gets an empty present and still equals the first, which shows that the time came
// from the written map. A creation time of the wrong kind fails the read instead of falling back.
TEST_F(GoalTest, UnlockedGoalsWithoutTimesReadTheGivenPresent) {
    const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(1'714'550'400'000);
    const auto unlocked = UnlockedGoal::fromDocumentSnapshot(u"u1"_s, ValueMap{{u"cost"_s, 20}}, now);
    ASSERT_TRUE(unlocked.hasValue());
    EXPECT_EQ(unlocked->createdAt, Timestamp::fromMillisecondsSinceEpoch(1'714'550'400'000));
    const ValueMap written = unlocked->forRequest();
    EXPECT_EQ(written[u"createdAt"], Value(Timestamp::fromMillisecondsSinceEpoch(1'714'550'400'000)));
    EXPECT_EQ(written[u"status"], Value(u"waiting_approval"_s));
    EXPECT_EQ(written.keys().size(), 13);
    EXPECT_EQ(*UnlockedGoal::fromDocumentSnapshot(u"u1"_s, storeRoundTrip(u"accounts/acc/unlocked_goals/u1"_s, written),
                                                  Timestamp{}),
              *unlocked);
    EXPECT_FALSE(UnlockedGoal::fromDocumentSnapshot(u"u1"_s, ValueMap{{u"createdAt"_s, u"now"_s}}, now).hasValue());
}

// The goal has no name of its own, just a translation key, yet the unlocked goal stores the
// resolved text "Cinema trip", so a later change of the goal or its translation leaves the record
// alone.
TEST(UnlockedGoalValues, RedeemingAGoalKeepsItsTextsOfThatMoment) {
    records2_test::ScopedTexts texts({{u"goals::cinema"_s, u"Cinema trip"_s}});
    Goal goal;
    goal.localizedName = u"goals::cinema"_s;
    goal.cost = 30;
    // Without an id the goal cannot be redeemed, as the record has to point back to it through
    // goalId. The id is set before the call that must succeed.
    EXPECT_FALSE(UnlockedGoal::fromGoal(goal, u"a1"_s, u"u1"_s, {}, u"t1"_s).hasValue());
    goal.id = u"g1"_s;
    const Timestamp when{1000, 0};
    const auto unlocked = UnlockedGoal::fromGoal(goal, u"a1"_s, u"u1"_s, when, u"t1"_s);
    ASSERT_TRUE(unlocked.hasValue());
    EXPECT_EQ(unlocked->name, u"Cinema trip"_s);
    EXPECT_EQ(unlocked->cost, 30);
    EXPECT_EQ(unlocked->goalId, u"g1"_s);
    EXPECT_EQ(unlocked->status, UnlockedGoalStatus::waiting_approval);
    // Both times start at the moment of redeeming, while approvedAt stays unset because the record
    // is still waiting.
    EXPECT_EQ(unlocked->createdAt, when);
    EXPECT_EQ(unlocked->updatedAt, when);
    EXPECT_FALSE(unlocked->approvedAt.has_value());
}

}  // namespace
