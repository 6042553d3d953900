/*
 * Checks the decisions on whether a child may use a mode at a given moment: the time left, the
 * token balance, the mode's slots and the rules. The time, token and slot tests call static checks
 * of TrackingValidation with hand-built records, one row of a table at a time. The rule tests go
 * through tickValidationNew, which weighs rules, mode, child, sessions and tokens together and
 * gives one verdict. Times are Berlin local time, so the tests set the app's time zone first.
 */
#include "app/services/tracking/tracking_validation.h"
#include "app/services/mode_rule_service.h"
#include "tests/app/services/tracking/tracking_records.h"
#include "tests/support/app_test.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tracking_validation_test {

using namespace tracking_records;

// Wednesday 13 March 2024, 10:00 in Berlin: 14 hours left of the day.
const QDateTime kValidationNow = berlinTime(2024, 3, 13, 10);

// All amounts are seconds. The child has two limits: avatarLimit is the free allowance, and
// avatarMax is the bound that use may reach in all.
struct TimeLeftCase {
    const char* name;
    qint64 modeLimit;
    qint64 avatarLimit;
    qint64 avatarMax;
    double modeMultiplier;
    double avatarMultiplier;
    double usedInMode;     // by the child in this mode
    double usedElsewhere;  // by the child in another mode
    TimeShortage shortage;
    double left;  // when time is left
};

class TrackingTimeLeftTest : public ::testing::TestWithParam<TimeLeftCase> {
protected:
    // Held as a member so that it covers the whole test body: the 14 hours left of
    // kValidationNow's day are counted to midnight in Berlin.
    testing_support::ScopedAppTimeZone zone_{"Europe/Berlin"};
};

TEST_P(TrackingTimeLeftTest, SaysWhichAllowanceRanOutOrHowMuchIsLeft) {
    const auto& c = GetParam();
    Profile mode = schoolMode();
    // The mode's second figure is a whole day, so in these rows it is modeLimit that decides.
    mode.allowances = everyDay(c.modeLimit, 86400);
    mode.multiplier = c.modeMultiplier;
    Avatar avatar = kidAvatar();
    avatar.allowances = everyDay(c.avatarLimit, c.avatarMax);
    avatar.multiplier = c.avatarMultiplier;
    const platform::Timestamp morning = stampOf(berlinTime(2024, 3, 13, 8));
    // The session in "free" counts for the child but not for this mode. In ModeLeftIsTheLeast the
    // mode keeps 3600 - 1000 = 2600 s; counting the other 800 s too would give 1800.
    std::vector<Session> sessions{usedSession(u"a"_s, morning, c.usedInMode),
                                  usedSession(u"b"_s, morning, c.usedElsewhere, u"free"_s)};
    // A sibling's long session must not be charged to this child: in DayEndIsTheLeast it would
    // leave 86400 - 50000 = 36400 s instead of 50400. It lies in another mode as well, so these
    // rows do not show whether a sibling's use of the same mode counts.
    Session otherChild = usedSession(u"c"_s, morning, 50000);
    otherChild.avatarId = u"sibling"_s;
    otherChild.profileId = u"free"_s;
    sessions.push_back(otherChild);

    const auto result = TrackingValidation::isThereTimeInAvatarOrProfile(mode, avatar, sessions, kValidationNow);
    EXPECT_EQ(result.shortage, c.shortage);
    // Rows with a shortage are checked by its kind alone; their last figure, 0, is not compared.
    if (result.hasTime()) {
        EXPECT_DOUBLE_EQ(result.seconds, c.left);
    }
}

// Time left is the least of three remainders: mode, child and day. For ChildLeftIsTheLeast these
// are 86400 - 1000, 3600 - 3000 = 600 and 50400, so 600. When both child limits are spent, the
// maximum is the one reported: 3600 + 3600 reaches 7200. A multiplier of 0 on either the mode or
// the child lifts the limits of both, since 9000 s used exceeds each of them and the rest of the
// day still remains. Use is cut to whole seconds, so 3599.9 counts as 3599 and leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingTimeLeftTest,
    ::testing::Values(
        TimeLeftCase{"ModeUsedUp", 3600, 7200, 10800, 1, 1, 3600, 0, TimeShortage::modeTime, 0},
        TimeLeftCase{"ChildMaximumReached", 86400, 3600, 7200, 1, 1, 3600, 3600, TimeShortage::avatarMaxTime, 0},
        TimeLeftCase{"ChildAllowanceUsed", 86400, 3600, 7200, 1, 1, 3600, 0, TimeShortage::avatarTime, 0},
        TimeLeftCase{"ModeAtHalfTimeLeavesTheDay", 3600, 3600, 7200, 0, 1, 9000, 0, TimeShortage::none, 14 * 3600},
        TimeLeftCase{"ChildAtHalfTimeLeavesTheDay", 3600, 3600, 7200, 1, 0, 9000, 0, TimeShortage::none, 14 * 3600},
        TimeLeftCase{"ModeLeftIsTheLeast", 3600, 7200, 10800, 1, 1, 1000, 800, TimeShortage::none, 2600},
        TimeLeftCase{"ChildLeftIsTheLeast", 86400, 3600, 7200, 1, 1, 1000, 2000, TimeShortage::none, 600},
        TimeLeftCase{"DayEndIsTheLeast", 86400, 86400, 86400, 1, 1, 0, 0, TimeShortage::none, 14 * 3600},
        TimeLeftCase{"PartSecondsAreNotCounted", 3600, 7200, 10800, 1, 1, 3599.9, 0, TimeShortage::none, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackingTimeLeftDayTest, TheRestOfAClockChangeDayIsItsRealLength) {
    testing_support::ScopedAppTimeZone zone("Europe/Berlin");
    Profile mode = schoolMode();
    // As in the rows above, 0 takes the allowances out of the sum, so the day's length alone gives
    // the answer.
    mode.multiplier = 0;
    // 31 March 2024 has 23 hours: from 01:00 only 22 hours remain.
    const auto result =
        TrackingValidation::isThereTimeInAvatarOrProfile(mode, kidAvatar(), {}, berlinTime(2024, 3, 31, 1));
    ASSERT_TRUE(result.hasTime());
    EXPECT_DOUBLE_EQ(result.seconds, 22 * 3600);
}

// The debt is a positive number of tokens that the balance may go below zero.
struct TokensCase {
    double balance;
    qint64 debitTokens;
    bool available;
};

class TrackingTokensBalanceTest : public ::testing::TestWithParam<TokensCase> {};

TEST_P(TrackingTokensBalanceTest, RoundsTheBalanceToCentsBeforeComparingWithTheDebt) {
    Avatar avatar = kidAvatar();
    avatar.debitTokens = GetParam().debitTokens;
    EXPECT_EQ(TrackingValidation::areThereTokens(avatar, GetParam().balance).isSucceed, GetParam().available);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackingTokensBalanceTest,
                         ::testing::Values(TokensCase{-5.004, 5, true}, TokensCase{-5.006, 5, false},
                                           TokensCase{0, 0, true}, TokensCase{-0.01, 0, false},
                                           TokensCase{3, 0, true}));

// The verdict tells three refusals apart: a mode with no slots at all, none on this weekday, and
// none open at this time.
struct ScheduleCase {
    const char* name;
    std::vector<TimeSlot> slots;
    QDateTime at;
    TrackingRefusal verdict;
};

class TrackingScheduleTest : public ::testing::TestWithParam<ScheduleCase> {
protected:
    testing_support::ScopedAppTimeZone zone_{"Europe/Berlin"};
};

TEST_P(TrackingScheduleTest, OpensOnlyInTodaysSlots) {
    Profile mode = schoolMode();
    mode.timeSlots = GetParam().slots;
    EXPECT_EQ(TrackingValidation::isValidSchedule(mode, GetParam().at).reason, GetParam().verdict);
}

// Times are written as hh:mm:ss, and the days as the short keys that TimeSlot uses, such as "wed".
TimeSlot slotOf(QStringList days, const char* start, const char* end) {
    return TimeSlot(std::move(days), QString::fromLatin1(start), QString::fromLatin1(end), u"slot"_s);
}

// A slot includes its start and excludes its end: at 10:00:00 a slot ending at 10:00:00 is shut,
// one ending at 10:00:01 is open. An end of 00:00:00 means the end of the day, so 20:00 to 00:00
// is open at 23:59, and 00:00 to 00:00 is the whole day. A slot that has passed does not hide a
// later one that is open.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingScheduleTest,
    ::testing::Values(
        ScheduleCase{"NoSlots", {}, kValidationNow, TrackingRefusal::noTimeSlots},
        ScheduleCase{
            "NoSlotToday", {slotOf({u"mon"_s}, "00:00:00", "00:00:00")}, kValidationNow, TrackingRefusal::noSlotToday},
        ScheduleCase{"AllDay", {slotOf({u"wed"_s}, "00:00:00", "00:00:00")}, kValidationNow, TrackingRefusal::allowed},
        ScheduleCase{
            "InsideTheSlot", {slotOf({u"wed"_s}, "09:00:00", "10:00:01")}, kValidationNow, TrackingRefusal::allowed},
        ScheduleCase{"TheEndIsOutside",
                     {slotOf({u"wed"_s}, "09:00:00", "10:00:00")},
                     kValidationNow,
                     TrackingRefusal::noSlotNow},
        ScheduleCase{
            "TheStartIsInside", {slotOf({u"wed"_s}, "10:00:00", "11:00:00")}, kValidationNow, TrackingRefusal::allowed},
        ScheduleCase{"EndAtMidnight",
                     {slotOf({u"wed"_s}, "20:00:00", "00:00:00")},
                     berlinTime(2024, 3, 13, 23, 59),
                     TrackingRefusal::allowed},
        ScheduleCase{"SecondSlotOpens",
                     {slotOf({u"wed"_s}, "06:00:00", "08:00:00"), slotOf({u"wed"_s}, "09:30:00", "12:00:00")},
                     kValidationNow,
                     TrackingRefusal::allowed}),
    [](const auto& info) { return std::string(info.param.name); });

// The rules decide before the mode's own checks; a switched-off rule decides nothing.
class TrackingRuleValidationTest : public testing_support::AppTest {
protected:
    TrackingRuleValidationTest() : AppTest(kValidationNow) {}
    // Reads avatar_ and mode_ as they are at the call, so a test changes them between calls and
    // asks again. By default there are no tokens and no sessions.
    TrackingVerdict validate(const std::vector<ModeRule>& rules, double tokensLeft = 0,
                             const std::vector<Session>& sessions = {}) {
        TrackingValidation validation(container().modeRuleService());
        const TrackingValidation::Moment moment{kValidationNow, u"acc"_s, tokensLeft, {}};
        return validation.tickValidationNew(avatar_, mode_, macDevice(), rules, sessions, moment);
    }
    testing_support::ScopedAppTimeZone zone_{"Europe/Berlin"};
    Avatar avatar_ = kidAvatar();
    Profile mode_ = schoolMode();
};

// The refusal carries the rule itself, and its text is the rule's name. With the same rule
// switched off, the verdict must hold no rule at all, not merely allow.
TEST_F(TrackingRuleValidationTest, ARestrictingRuleRefusesWithItsNameUnlessItIsSwitchedOff) {
    ModeRule restricted = ruleFor(ModeRuleType::RESTRICTED, u"Bedtime"_s);
    const auto refused = validate({restricted});
    EXPECT_EQ(refused.reason, TrackingRefusal::restrictedByRule);
    EXPECT_EQ(refused.text(), u"Bedtime"_s);
    ASSERT_TRUE(refused.rule);
    EXPECT_EQ(refused.rule->name, u"Bedtime"_s);

    restricted.enabled = false;
    const auto allowed = validate({restricted});
    EXPECT_TRUE(allowed.isAllowed());
    EXPECT_FALSE(allowed.rule);
}

TEST_F(TrackingRuleValidationTest, AnAllowingRuleNeedsFreeTimeOrPaidTimeWithTokens) {
    ModeRule pass = ruleFor(ModeRuleType::ALLOWED, u"Weekend pass"_s);
    // Of the 1200 s in all, the first 600 are free and the other 600 cost tokens. The 900 s used
    // below are therefore past the free part with 300 s still to buy.
    pass.userBaseTime = 600;
    pass.maxAllowedTime = 1200;
    const std::vector<Session> used{usedSession(u"u"_s, stampOf(berlinTime(2024, 3, 13, 9)), 900)};

    EXPECT_TRUE(validate({pass}).isAllowed());                                      // free time left
    EXPECT_TRUE(validate({pass}, 2, used).isAllowed());                             // paid time and tokens
    EXPECT_EQ(validate({pass}, -1, used).reason, TrackingRefusal::ruleTimeUsedUp);  // paid time, no tokens
    // Now the 900 s used reach the maximum, so even a balance of 10 tokens cannot extend the time.
    pass.maxAllowedTime = 900;
    const auto spent = validate({pass}, 10, used);  // nothing left to buy
    EXPECT_EQ(spent.reason, TrackingRefusal::ruleTimeUsedUp);
    ASSERT_TRUE(spent.rule);
}

// Each step breaks one condition and mends it before the next, so that the expected reason can
// come from that condition alone.
TEST_F(TrackingRuleValidationTest, WithoutARuleTheModeMustBeTheChildsAndOpen) {
    EXPECT_TRUE(validate({}).isAllowed());
    mode_.blocked = true;
    EXPECT_EQ(validate({}).reason, TrackingRefusal::modeBlocked);
    mode_.blocked = false;
    mode_.linkedSmartIds = {u"avat_sibling"_s};
    EXPECT_EQ(validate({}).reason, TrackingRefusal::modeNotTheAvatars);
    mode_.linkedSmartIds = {u"acc_acc"_s};  // the whole family's mode
    EXPECT_TRUE(validate({}).isAllowed());

    // The 600 s used below are exactly the allowance, which counts as used up. The maximum of 7200
    // leaves room to go on, so the tokens decide.
    avatar_.allowances = everyDay(600, 7200);
    const std::vector<Session> used{usedSession(u"u"_s, stampOf(berlinTime(2024, 3, 13, 9)), 600)};
    EXPECT_TRUE(validate({}, 1, used).isAllowed());                               // beyond the allowance on tokens
    EXPECT_EQ(validate({}, -1, used).reason, TrackingRefusal::avatarTimeUsedUp);  // and without them
}

}  // namespace tracking_validation_test
