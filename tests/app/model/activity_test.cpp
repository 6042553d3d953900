/*
 * Checks the activity record: reading and writing documents, the rules by which a copy changes
 * status, and the calculations and rights built on its fields. Reading either succeeds or gives a
 * placeholder that is never written, and copyWith is the step that derives completion times and
 * the no-rewards verdict from a new status. The later tests build activities directly in memory
 * and cover assignment, rewards, bonuses, permissions, due times, sorting and reminder texts.
 * Times are given explicitly, so no result depends on the clock.
 */
#include "app/model/activity.h"

#include "app/model/bonus.h"
#include "app/model/rule/mode_rule.h"
#include "app/utils/app_time_zone.h"
#include "tests/app/model/records2_test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Builds the instant from UTC parts, so the expected times do not shift with the zone of the
// computer.
Timestamp utc(int y, int mo, int d, int h, int mi = 0) {
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()));
}

// The five keys that a content map needs to be read; one case below leaves out checklist to break
// it.
ValueMap contentMap(const QString& name = u"Tidy room"_s) {
    return ValueMap{{u"autoApproval"_s, false}, {u"checklist"_s, ValueMap{}}, {u"multiply"_s, 1},
                    {u"name"_s, name},          {u"quantity"_s, 0}};
}

ValueMap rewardMap(double tokens, double gems) {
    return ValueMap{{u"bancBalance"_s, 0.0}, {u"gems"_s, gems}, {u"poketMoney"_s, 0.0}, {u"tokens"_s, tokens}};
}

// A valid document that the tests alter one key at a time. Removing avatarMap, belongSmartIds,
// instance or reward makes it unreadable.
ValueMap activityDocument() {
    return ValueMap{{u"avatarMap"_s, ValueMap{{u"a1"_s, u"Ann"_s}}},
                    {u"belongSmartIds"_s, ValueList{u"avat_a1"_s}},
                    {u"instance"_s, contentMap()},
                    {u"reward"_s, rewardMap(3, 1)},
                    {u"status"_s, u"Due"_s},
                    {u"createdAt"_s, utc(2024, 5, 1, 8)}};
}

class ActivityTest : public records2_test::LoggingTest {
protected:
    Activity read(const ValueMap& document) { return Activity::fromDocumentSnapshot(u"act1"_s, document, log()); }
    // Returns a fresh valid document with one key added or replaced, so the cases do not affect
    // each other.
    ValueMap with(const QString& key, const Value& value) {
        ValueMap document = activityDocument();
        document.insert(key, value);
        return document;
    }
};

TEST_F(ActivityTest, WritesAllThirtyKeysAndReadsThemBack) {
    const Activity activity = read(activityDocument());
    ASSERT_FALSE(activity.isPlaceholder());
    const auto written = activity.forRequest();
    ASSERT_TRUE(written.hasValue());
    EXPECT_EQ(written->size(), 30);
    EXPECT_EQ(written->keys().front(), u"applyBonuses"_s);
    EXPECT_EQ(written->keys().back(), u"completedNoRewards"_s);
    // Fields without a value are written as null instead of being left out, which keeps the number
    // of keys at 30.
    EXPECT_TRUE((*written)[u"bonuses"].isNull());
    EXPECT_TRUE(written->contains(u"completedNoRewards"));
    EXPECT_EQ((*written)[u"status"], Value(u"Due"_s));
    // Reads the written map directly, and then once more after a pass through the store, which
    // also covers what storing does to the values.
    EXPECT_EQ(read(*written), activity);
    EXPECT_EQ(read(storeRoundTrip(u"accounts/acc/activities/act1"_s, *written)), activity);
}

// An activity built in memory has no reward yet and may still be written, unlike a placeholder,
// which refuses.
TEST_F(ActivityTest, WritesNullRewardAndBonusesAsNulls) {
    Activity built;
    const auto written = built.forRequest();
    ASSERT_TRUE(written.hasValue());
    EXPECT_TRUE((*written)[u"reward"].isNull());
    EXPECT_TRUE((*written)[u"bonuses"].isNull());
    EXPECT_TRUE((*written)[u"completedNoRewards"].isNull());
}

struct BrokenActivityCase {
    const char* name;
    QString key;
    std::optional<Value> value;
};

// The parameter comes in through WithParamInterface because ActivityTest already derives from
// testing::Test; TestWithParam would bring in a second such base.
class BrokenActivityTest : public ActivityTest, public ::testing::WithParamInterface<BrokenActivityCase> {};

TEST_P(BrokenActivityTest, ReadsAsAPlaceholderThatIsNeverWritten) {
    ValueMap document = activityDocument();
    if (GetParam().value) document.insert(GetParam().key, *GetParam().value);
    else document.remove(GetParam().key);
    const Activity activity = read(document);
    ASSERT_TRUE(activity.isPlaceholder());
    // The placeholder keeps the id of the document and falls back to the status due, with the
    // error text in the name where a list shows it.
    EXPECT_EQ(activity.id, std::optional<QString>(u"act1"_s));
    EXPECT_EQ(activity.status, ActivityStatusEnum::due);
    EXPECT_TRUE(activity.instance.name.startsWith(u"Error: copy with "_s));
    EXPECT_EQ(activity.instance.multiply, 1);
    EXPECT_FALSE(activity.forRequest().hasValue());
    // A change of status must not turn the placeholder into a record that can be saved, as that
    // would replace the stored activity with its made-up fields.
    const Activity approved = activity.copyWith({.id = activity.id, .status = Tuple(ActivityStatusEnum::approved, utc(2024, 5, 1, 9))});
    EXPECT_FALSE(approved.forRequest().hasValue());
}

// Covers missing keys, wrong types, and errors inside nested maps, any one of which fails the
// whole activity. Step counts are stricter than rewards here: a text such as 3 breaks the record,
// while a reward amount may be stored as text.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenActivityTest,
    ::testing::Values(BrokenActivityCase{"NoAvatarMap", u"avatarMap"_s, std::nullopt},
                      BrokenActivityCase{"NoSmartIds", u"belongSmartIds"_s, std::nullopt},
                      BrokenActivityCase{"NoInstance", u"instance"_s, std::nullopt},
                      BrokenActivityCase{"NoReward", u"reward"_s, std::nullopt},
                      BrokenActivityCase{"NumericRewardId", u"rewardId"_s, Value(5)},
                      BrokenActivityCase{"TextCreatedAt", u"createdAt"_s, Value(u"today"_s)},
                      BrokenActivityCase{"TagsNotAList", u"tags"_s, Value(u"chore"_s)},
                      BrokenActivityCase{"InitialAvatarNotText", u"initialAvatarMap"_s,
                                         Value(ValueMap{{u"a1"_s, 3}})},
                      BrokenActivityCase{"ContentWithoutChecklist", u"instance"_s,
                                         Value(ValueMap{{u"autoApproval"_s, false}, {u"multiply"_s, 1},
                                                        {u"name"_s, u"x"_s}, {u"quantity"_s, 0}})},
                      BrokenActivityCase{"ReminderNotAMap", u"reminders"_s, Value(ValueList{5})},
                      BrokenActivityCase{"StepsCountAsText", u"steps"_s, Value(ValueMap{{u"tokens"_s, u"3"_s}})}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored value is a Value and not a text so that a null status can be a case as well.
struct StatusTextCase {
    Value stored;
    ActivityStatusEnum expected;
};

class ActivityStatusTextTest : public ActivityTest, public ::testing::WithParamInterface<StatusTextCase> {};

TEST_P(ActivityStatusTextTest, MatchesTheEnglishTextWithoutRegardToCase) {
    EXPECT_EQ(read(with(u"status"_s, GetParam().stored)).status, GetParam().expected);
}

// An unknown text such as Finished and a null both fall back to due instead of making a
// placeholder.
INSTANTIATE_TEST_SUITE_P(Texts, ActivityStatusTextTest,
                         ::testing::Values(StatusTextCase{u"APPROVAL REQUIRED"_s, ActivityStatusEnum::approval_required},
                                           StatusTextCase{u"approval required"_s, ActivityStatusEnum::approval_required},
                                           StatusTextCase{u"In progress"_s, ActivityStatusEnum::in_progress},
                                           StatusTextCase{u"Finished"_s, ActivityStatusEnum::due},
                                           StatusTextCase{Value(), ActivityStatusEnum::due}));

TEST_F(ActivityTest, ReadsExclusionsInBothForms) {
    // The first entry has just a date and the second has neither form of the day. Reading fills in
    // dateString from the date, and a missing day stays missing.
    const Activity activity =
        read(with(u"excludeCalendars"_s, ValueList{ValueMap{{u"avatarId"_s, u"a1"_s}, {u"date"_s, utc(2024, 5, 4, 23, 30)}},
                                                   ValueMap{{u"avatarId"_s, u"a2"_s}}}));
    ASSERT_EQ(activity.excludeCalendars.size(), 2u);
    // The instant is 23:30 UTC on 4 May and yields 5 May, so the day is not taken in UTC.
    EXPECT_EQ(activity.excludeCalendars[0].dateString, std::optional<QString>(u"2024-05-05"_s));
    EXPECT_FALSE(activity.excludeCalendars[1].dateString.has_value());
    const auto written = *activity.forRequest();
    // Each entry is written with both forms, even though this one was stored without dateString.
    EXPECT_EQ(written[u"excludeCalendars"].asList()->front().asMap()->keys(),
              (QList<QString>{u"avatarId"_s, u"date"_s, u"dateString"_s}));
}

TEST_F(ActivityTest, CopyDerivesTheCompletionFieldsFromTheStatus) {
    const Timestamp completed = utc(2024, 5, 1, 9);
    const Timestamp later = utc(2024, 5, 1, 10);
    Activity activity = read(activityDocument());
    activity.completedAt = completed;
    activity.completedNoRewards = false;

    // A status is passed together with the time of the change. The activity was completed at 9:00
    // and approved at 10:00, so completedAt keeps 9:00 and approvedAt gets 10:00.
    const Activity approved = activity.copyWith({.id = activity.id, .status = Tuple(ActivityStatusEnum::approved, later)});
    EXPECT_EQ(approved.completedAt, std::optional(completed));
    EXPECT_EQ(approved.approvedAt, std::optional(later));
    EXPECT_FALSE(approved.rejectedAt.has_value());
    EXPECT_EQ(approved.completedNoRewards, std::optional(false));

    // Rejecting takes back the completion: its time, the approval and the verdict are cleared, and
    // rejectedAt alone is set.
    const Activity rejected = approved.copyWith({.id = activity.id, .status = Tuple(ActivityStatusEnum::rejected, later)});
    EXPECT_FALSE(rejected.completedAt.has_value());
    EXPECT_FALSE(rejected.approvedAt.has_value());
    EXPECT_FALSE(rejected.completedNoRewards.has_value());
    EXPECT_EQ(rejected.rejectedAt, std::optional(later));

    const Activity due = approved.copyWith({.id = activity.id, .status = Tuple(ActivityStatusEnum::due, later)});
    // Going back to due leaves no trace of an earlier completion, approval or rejection.
    EXPECT_FALSE(due.completedAt || due.approvedAt || due.rejectedAt || due.completedNoRewards);

    // Sending for approval is itself the completion, so completedAt moves from 9:00 to 10:00. The
    // id is taken as given, and passing none makes a copy without an id, which is why the other
    // calls repeat it.
    const Activity sent = activity.copyWith({.id = std::nullopt, .status = Tuple(ActivityStatusEnum::approval_required, later)});
    EXPECT_EQ(sent.completedAt, std::optional(later));
    EXPECT_FALSE(sent.id.has_value());
}

TEST_F(ActivityTest, CopyFreezesTheNoRewardsVerdictAtCompletion) {
    Activity activity = read(activityDocument());
    activity.consequencesNoRewards = true;
    // The window ends at 18:00, given in seconds since midnight; the activity was created on 1
    // May.
    activity.timeSlot = CalendarTimeSlot{std::nullopt, 0, 18 * 3600};
    const auto completeAt = [&](Timestamp t) {
        return activity.copyWith({.id = activity.id, .status = Tuple(ActivityStatusEnum::approval_required, t)});
    };
    // One minute before the end the verdict is false, one minute after it is true. At 9:00 on 2
    // May the clock reads earlier than 18:00, but the day of the window is over, so it is true as
    // well.
    EXPECT_EQ(completeAt(utc(2024, 5, 1, 17, 59)).completedNoRewards, std::optional(false));
    EXPECT_EQ(completeAt(utc(2024, 5, 1, 18, 1)).completedNoRewards, std::optional(true));
    EXPECT_EQ(completeAt(utc(2024, 5, 2, 9)).completedNoRewards, std::optional(true));
}

TEST_F(ActivityTest, CopyKeepsOneOfEachExclusionAndCanClearNullableFields) {
    Activity activity = read(activityDocument());
    activity.consequencesModeRuleId = u"r1"_s;
    // Passed twice below, to show that the copy keeps one of two equal exclusions.
    const ActivityExclusion day{u"a1"_s, std::nullopt, u"2024-05-01"_s};
    const Activity copy = activity.copyWith({.id = activity.id,
                                             .excludeCalendars = std::vector{day, day},
                                             .consequencesModeRuleId = std::optional<QString>()});
    EXPECT_EQ(copy.excludeCalendars.size(), 1u);
    // An empty inner optional clears the rule id, while leaving the field out keeps it, as the
    // next check shows.
    EXPECT_FALSE(copy.consequencesModeRuleId.has_value());
    EXPECT_EQ(activity.copyWith({.id = activity.id}).consequencesModeRuleId, activity.consequencesModeRuleId);
}

struct SmartIdCase {
    QStringList ids;
    bool oneAvatar;
};

class OneAvatarTest : public ::testing::TestWithParam<SmartIdCase> {};

// One entry is not enough: it has to be an avatar, so a single acc_ id for an account gives false,
// as do two avatars or none.
TEST_P(OneAvatarTest, CountsOnlyASingleAvatar) {
    Activity activity;
    activity.belongSmartIds = GetParam().ids;
    EXPECT_EQ(activity.isOneAvatarActivity(), GetParam().oneAvatar);
}

INSTANTIATE_TEST_SUITE_P(Lists, OneAvatarTest,
                         ::testing::Values(SmartIdCase{{u"acc_f1"_s}, false},
                                           SmartIdCase{{u"avat_a"_s, u"avat_b"_s}, false}, SmartIdCase{{}, false},
                                           SmartIdCase{{u"avat_a"_s}, true}));

struct Kid {
    QString id;
    QString name;
    bool admin = false;
    bool isAdmin() const { return admin; }
};

TEST(ActivityRules, AssignmentNamesAndTags) {
    Activity activity;
    activity.belongSmartIds = {u"avat_b"_s, u"avat_a"_s};
    const std::vector<Kid> kids{{u"a"_s, u"Ann"_s}, {u"b"_s, u"Bo"_s}, {u"c"_s, u"Cy"_s}};
    // The ids are listed as b, a, but the names come out as Ann, Bo, so the order does not follow
    // belongSmartIds.
    EXPECT_EQ(activity.getAssignedNamesList(kids, std::nullopt), (QStringList{u"Ann"_s, u"Bo"_s}));
    // Without assigned avatars the list still has one entry: the fallback name, or an empty text
    // if there is none.
    EXPECT_EQ(Activity{}.getAssignedNamesList(kids, std::nullopt), QStringList{QString()});
    EXPECT_EQ(Activity{}.getAssignedNamesList(kids, u"Family"_s), QStringList{u"Family"_s});
    EXPECT_TRUE(activity.isAssignedTo(u"a"_s));
    EXPECT_FALSE(activity.isAssignedTo(u"c"_s));
    activity.tags = {u"chore"_s, u"health"_s};
    EXPECT_EQ(activity.getTagsAsString(), u"#chore, #health"_s);
    EXPECT_EQ(Activity{}.getTagsAsString(), QString());

    activity.createdBy = u"c"_s;
    // The creator c is found among the kids and is not an admin. The next two checks turn the
    // answer to false by making c an admin and by marking the activity as a template copy.
    EXPECT_TRUE(activity.isManuallyCreatedByKid(kids));
    EXPECT_FALSE(activity.isManuallyCreatedByKid(std::vector<Kid>{{u"c"_s, u"Cy"_s, true}}));
    activity.copyFromActivityTemplate = true;
    EXPECT_FALSE(activity.isManuallyCreatedByKid(kids));
}

TEST(ActivityRules, RewardAmountsAndTheirTexts) {
    Activity activity;
    activity.reward = ActivityReward(0, 1, 0, 3);
    activity.instance.multiply = 4;
    activity.bonuses = ActivityBonuses(0, 2);
    // The reward of 3 tokens times 4 gives 12. The extra part is 12 - 3 = 9, the bonus of 2 makes
    // the total 14, and one gem times 4 gives 4.
    EXPECT_EQ(activity.tokensAsString(), u"12"_s);
    EXPECT_EQ(activity.onlyExtraTokens(), 9);
    EXPECT_EQ(activity.totalTokens(), 14);
    EXPECT_EQ(activity.totalGems(), 4);
    EXPECT_TRUE(activity.rewardsInString().startsWith(u"Tokens: 12+2"_s));
    // The bonus is shown after a plus. Gems have no bonus here, so their plus is left out.
    EXPECT_EQ(activity.rewardsInString(), u"Tokens: 12+2, Gems: 4"_s);
    EXPECT_TRUE(activity.hasTokens());
    EXPECT_FALSE(Activity{}.hasTokens());
    EXPECT_EQ(Activity{}.bonusTokensAsString(), u"0"_s);
}

TEST(ActivityRules, BonusPercentagesOfAppliedPeriods) {
    Activity activity;
    activity.reward = ActivityReward(0, 4, 0, 10);
    Bonus twenty;
    twenty.id = u"b20"_s;
    twenty.multiplierTokens = 20;
    twenty.multiplierGems = 50;
    Bonus five;
    five.id = u"b5"_s;
    five.multiplierTokens = 5;
    const std::vector<Bonus> periods{twenty, five};
    // Two periods are ticked and known. The id gone matches no period and off is not ticked, so
    // neither counts.
    const ValueMap applied{{u"b20"_s, true}, {u"b5"_s, true}, {u"gone"_s, true}, {u"off"_s, false}};
    // The percentages are added before they are applied: 20 + 5 = 25 percent of 10 tokens, for 2
    // completions, is 5.
    EXPECT_EQ(*activity.bonusTokens(periods, applied, 2), 5.0);
    // The gems use their own percentage: 50 percent of 4 for one completion is 2.
    EXPECT_EQ(*activity.bonusGems(periods, applied, 1), 2.0);
    EXPECT_EQ(*activity.bonusTokens(periods, ValueMap{{u"b20"_s, false}}, 2), 0.0);
    EXPECT_EQ(*Activity{}.bonusTokens(periods, applied, 2), 0.0);
    // A tick that is not a flag fails the calculation instead of counting as unticked, so a
    // malformed map is not mistaken for no bonus.
    EXPECT_FALSE(activity.bonusTokens(periods, ValueMap{{u"b20"_s, u"yes"_s}}, 2).hasValue());
}

struct BonusAmountCase {
    const char* name;
    double rewardTokens;
    std::vector<qint64> percents;  // one ticked period each
    double completions;
    double expected;
};

class ActivityBonusAmounts : public ::testing::TestWithParam<BonusAmountCase> {};

// The stored bonus is exact at the thousandths' scale: no binary crumbs from the percentages.
TEST_P(ActivityBonusAmounts, AreExactOnTheThousandthsScale) {
    const BonusAmountCase& c = GetParam();
    Activity activity;
    activity.reward = ActivityReward(0, 0, 0, c.rewardTokens);
    std::vector<Bonus> periods;
    ValueMap applied;
    // Gives each percentage its own period, p0, p1 and so on, and ticks it, so that all of them
    // add up.
    for (std::size_t i = 0; i < c.percents.size(); ++i) {
        Bonus period;
        period.id = u"p"_s + QString::number(i);
        period.multiplierTokens = c.percents[i];
        periods.push_back(period);
        applied.insert(*period.id, true);
    }
    const auto bonus = activity.bonusTokens(periods, applied, c.completions);
    ASSERT_TRUE(bonus.hasValue());
    EXPECT_EQ(*bonus, c.expected);  // exactly, not nearly
}

// For example 10 tokens at 10 + 20 percent for 3 completions give 9, and 0.1 at 7 percent for 3
// give 0.021. Plain double arithmetic can land just beside such a value, which the exact
// comparison would report. A negative percentage lowers the reward, and no periods give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityBonusAmounts,
    ::testing::Values(BonusAmountCase{"TenAndTwentyPercentThreeTimes", 10, {10, 20}, 3, 9.0},
                      BonusAmountCase{"MinusFiftyPercent", 10, {-50}, 1, -5.0},
                      BonusAmountCase{"SevenPercentOfATenthThrice", 0.1, {7}, 3, 0.021},
                      BonusAmountCase{"ThirdsRoundToThousandths", 1, {33}, 1, 0.33},
                      BonusAmountCase{"HalfAThousandthRoundsAway", 0.1, {-5}, 1, -0.005},
                      BonusAmountCase{"NoPeriods", 10, {}, 9, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActivityRules, EditingAndDeletingRights) {
    Activity unsaved;
    // Without an id there is nothing stored to delete, even when the first argument is true.
    EXPECT_FALSE(unsaved.canBeDeleted(true, std::nullopt));
    Activity saved;
    saved.id = u"x"_s;
    saved.createdBy = u"kid"_s;
    EXPECT_TRUE(saved.canBeDeleted(true, std::nullopt));
    EXPECT_TRUE(saved.canBeDeleted(false, u"kid"_s));
    EXPECT_FALSE(saved.canBeDeleted(false, u"other"_s));
    // With neither a creator on the activity nor a user in the call, the two count as equal and
    // deleting is allowed.
    Activity copy = saved;
    copy.createdBy.reset();
    EXPECT_TRUE(copy.canBeDeleted(false, std::nullopt));

    // With the first argument false, the creator may edit and another user may not, while a
    // missing user does not lock the fields.
    EXPECT_FALSE(saved.readOnlyProperty(false, u"kid"_s));
    EXPECT_TRUE(saved.readOnlyProperty(false, u"other"_s));
    EXPECT_FALSE(saved.readOnlyProperty(false, std::nullopt));
    // From here on saved is approved, which locks it even when the first argument is true. The
    // last check of this test relies on this status too.
    saved.status = ActivityStatusEnum::approved;
    EXPECT_TRUE(saved.readOnlyProperty(true, std::nullopt));
    EXPECT_TRUE(saved.readOnlyAssignUsers(true));
    // A copy from a template is locked when the first argument is false but stays editable when it
    // is true.
    unsaved.copyFromActivityTemplate = true;
    EXPECT_TRUE(unsaved.readOnlyProperty(false, std::nullopt));
    EXPECT_FALSE(unsaved.readOnlyProperty(true, std::nullopt));
    EXPECT_FALSE(unsaved.readOnlyAssignUsers(true));

    // An activity that is due may be completed at once, unless it is a template. The approved one
    // is refused as well.
    Activity fresh;
    fresh.belongSmartIds = {u"avat_a"_s};
    EXPECT_TRUE(fresh.allowInstantComplete(false));
    fresh.isActivityTemplate = true;
    EXPECT_FALSE(fresh.allowInstantComplete(true));
    EXPECT_FALSE(saved.allowInstantComplete(true));
}

// The day offset counts from 1 May 2024, the day on which the activity is created.
struct OverdueCase {
    const char* name;
    QTime at;
    int dayOffset;
    bool overdue;
};

class NoRewardsOverdueTest : public ::testing::TestWithParam<OverdueCase> {};

TEST_P(NoRewardsOverdueTest, FollowsTheEndOfTheDueWindow) {
    // The due window is in local time, so the zone is set before any time is built from it.
    AppTimeZone::set(QTimeZone("Europe/Berlin"));
    Activity activity;
    activity.consequencesNoRewards = true;
    // From 9:00 to 18:00, in seconds since midnight: 32400 to 64800.
    activity.timeSlot = CalendarTimeSlot{std::nullopt, 9 * 3600, 18 * 3600};
    activity.createdAt = Timestamp::fromDateTime(AppTimeZone::at(QDate(2024, 5, 1), QTime(7, 0)));
    const QDateTime now = AppTimeZone::at(QDate(2024, 5, 1).addDays(GetParam().dayOffset), GetParam().at);
    EXPECT_EQ(activity.isConsequencesNoRewardsOverdue(now), GetParam().overdue);
}

// At exactly 18:00 the activity is still in time; it is overdue at 18:01. At 8:00 the next day it
// stays overdue, although the clock is before the end of the window, because the window belongs to
// the day before.
INSTANTIATE_TEST_SUITE_P(Times, NoRewardsOverdueTest,
                         ::testing::Values(OverdueCase{"Before", QTime(17, 59), 0, false},
                                           OverdueCase{"AtTheEnd", QTime(18, 0), 0, false},
                                           OverdueCase{"After", QTime(18, 1), 0, true},
                                           OverdueCase{"NextMorning", QTime(8, 0), 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ActivityRules, NoRewardsTestHonoursTheFrozenVerdictAndTheSwitch) {
    Activity activity;
    // The window ends at 1:00 and the check is made at 23:00, so time alone would make it overdue.
    // The first answer is still false because the switch consequencesNoRewards is off.
    activity.timeSlot = CalendarTimeSlot{std::nullopt, 0, 3600};
    const QDateTime late = QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc());
    EXPECT_FALSE(activity.isConsequencesNoRewardsOverdue(late));
    activity.consequencesNoRewards = true;
    EXPECT_TRUE(activity.isConsequencesNoRewardsOverdue(late));  // no createdAt
    // The stored verdict wins over the time: an activity completed in time does not become overdue
    // later.
    activity.completedNoRewards = false;
    EXPECT_FALSE(activity.isConsequencesNoRewardsOverdue(late));
    // The type follows the switch and not the verdict, so it stays NO_REWARDS although the
    // activity was completed in time.
    EXPECT_EQ(activity.getConsequencesType(nullptr), ConsequencesType::NO_REWARDS);
    EXPECT_EQ(Activity{}.getConsequencesType(nullptr), ConsequencesType::NONE);
    // A rule that covers ALL modes takes precedence over the lost rewards, which are still
    // switched on for this activity.
    const ModeRule all = ModeRule::restrictedInstance(u"r"_s).copyWith({.modes = QStringList{u"ALL"_s}});
    EXPECT_EQ(activity.getConsequencesType(&all), ConsequencesType::BLOCK_ALL_MODES);
}

TEST(ActivityRules, SortsByStatusThenConsequenceThenTime) {
    // Statuses are ranked by their place in this list. Rejected is not in it and sorts after those
    // that are.
    const std::vector order{ActivityStatusEnum::due, ActivityStatusEnum::approval_required};
    Activity blocking;
    blocking.consequencesModeRuleId = u"r"_s;
    Activity plain;
    Activity rejected;
    rejected.status = ActivityStatusEnum::rejected;
    // The comparison returns a negative, zero or positive number, not a flag, so it has to be
    // turned into a less-than test before use with std::sort.
    const auto cmp = [&](const Activity& a, const Activity& b) {
        return Activity::sortByStatusConsequencesAndTime(a, b, order);
    };
    // Both are due, so the mode rule decides and the blocking activity comes first.
    EXPECT_LT(cmp(blocking, plain), 0);
    EXPECT_GT(cmp(rejected, plain), 0);
    EXPECT_LT(cmp(blocking, rejected), 0);
    EXPECT_EQ(cmp(rejected, rejected), 0);

    // With equal status and no rule, the earlier end comes first: 3600 before 7200. An activity
    // with a time slot comes before one without.
    Activity early;
    early.timeSlot = CalendarTimeSlot{std::nullopt, 0, 3600};
    Activity late = early;
    late.timeSlot->endTime = 7200;
    EXPECT_LT(cmp(early, late), 0);
    EXPECT_LT(cmp(late, plain), 0);
    Activity alpha;
    alpha.instance.name = u"alpha"_s;
    Activity beta;
    beta.instance.name = u"Beta"_s;
    // The names decide last and without regard to case; by character code the capital B would come
    // before the small a.
    EXPECT_LT(cmp(alpha, beta), 0);
}

// The offset is from now to the due time, so a negative one means that the activity is already
// late.
struct ReminderCase {
    const char* name;
    qint64 dueOffsetSeconds;
    QString key;
};

class ReminderMessageTest : public ::testing::TestWithParam<ReminderCase> {};

TEST_P(ReminderMessageTest, PicksTheTextByHowFarTheDueTimeIs) {
    // Short texts with a different first word show which template was picked. Each has as many
    // placeholders as the message fills.
    records2_test::ScopedTexts texts({{u"activity_reminder::notification_body_tomorrow"_s, u"tomorrow {} {}"_s},
                                      {u"activity_reminder::notification_body_overdue_yesterday"_s, u"yesterday {} {}"_s},
                                      {u"activity_reminder::notification_body_overdue_ago"_s, u"ago {} {} {}"_s},
                                      {u"activity_reminder::notification_body_overdue"_s, u"overdue {} {}"_s},
                                      {u"activity_reminder::notification_body_at"_s, u"at {} {} {}"_s},
                                      {u"activity_reminder::notification_body_now"_s, u"now {} {} {}"_s}});
    const QDateTime now = QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc());
    const QString message =
        Activity::generateReminderMessage(u"Read"_s, now.addSecs(GetParam().dueOffsetSeconds), now);
    // The activity name has to fill the first placeholder, and the next check makes sure that none
    // is left unfilled.
    EXPECT_TRUE(message.startsWith(GetParam().key + u" Read"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"{}"_s)) << message.toStdString();
}

// Now is noon. Half a minute ahead still counts as now, and two hours either way stay on the same
// day and give at or overdue. A full day gives tomorrow or yesterday, and three days back use the
// text that counts the days.
INSTANTIATE_TEST_SUITE_P(Offsets, ReminderMessageTest,
                         ::testing::Values(ReminderCase{"Now", 30, u"now"_s}, ReminderCase{"Later", 7200, u"at"_s},
                                           ReminderCase{"Earlier", -7200, u"overdue"_s},
                                           ReminderCase{"Tomorrow", 86400, u"tomorrow"_s},
                                           ReminderCase{"Yesterday", -86400, u"yesterday"_s},
                                           ReminderCase{"DaysAgo", -3 * 86400, u"ago"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
