/*
 * Checks the strip with an activity's token and gem amounts: its texts, bonus chips, colours and
 * sizes, and the crossing out when the reward is lost. A strip is built from plain amounts or from
 * an Activity, and its labels are found by object names ending in the display name or the
 * activity's name. The tests about time give the strip a clock they move themselves and call
 * recheck directly, so they never wait for the real timer.
 */
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/diagonal_cross_painter.h"

#include <QImage>
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct RewardStripCase {
    const char* name;
    // The cases show the order of the arguments: in ActivityReward the second is the gems and the
    // fourth the tokens, while ActivityBonuses takes gems first and tokens second.
    std::optional<ActivityReward> reward;
    std::optional<ActivityBonuses> bonuses;
    double multiply;
    QString tokens;
    QString gems;
    std::optional<QString> tokenBonus;  // the chip's text, when there is a chip
    std::optional<QString> gemBonus;
};

class RewardStripTest : public ::testing::TestWithParam<RewardStripCase> {};

// The two amounts must exist in every case, even without a reward, so they are asserted before
// use. A chip may be absent.
TEST_P(RewardStripTest, ShowsTheAmountsAndOnlyTheBonusesThereAre) {
    const RewardStripCase& c = GetParam();
    ActivityRewards strip({.reward = c.reward, .bonuses = c.bonuses, .multiply = c.multiply, .displayName = u"Tidy"_s});
    auto* tokens = strip.findChild<QLabel*>(u"tid_tokens_Tidy"_s);
    auto* gems = strip.findChild<QLabel*>(u"tid_gems_Tidy"_s);
    ASSERT_NE(tokens, nullptr);
    ASSERT_NE(gems, nullptr);
    EXPECT_EQ(tokens->text(), c.tokens);
    EXPECT_EQ(gems->text(), c.gems);
    auto* tokenChip = strip.findChild<QLabel*>(u"tid_tokens_bonus_Tidy"_s);
    auto* gemChip = strip.findChild<QLabel*>(u"tid_gems_bonus_Tidy"_s);
    // A missing chip becomes nullopt, so one comparison covers both whether the chip exists and
    // what it says.
    EXPECT_EQ(tokenChip ? std::optional(tokenChip->text()) : std::nullopt, c.tokenBonus);
    EXPECT_EQ(gemChip ? std::optional(gemChip->text()) : std::nullopt, c.gemBonus);
    EXPECT_EQ(tokens->palette().color(QPalette::WindowText), ActivityRewards::kTokenGreen);
    EXPECT_EQ(gems->palette().color(QPalette::WindowText), ActivityRewards::kGemBlue);
}

// In the multiplied case 750 tokens times 2 make 1500, shown as 1.5K, and 0.5 gems times 2 make 1.
// In the bonus case -1 belongs to the gems and 2 to the tokens, and the positive one gets a plus
// sign.
INSTANTIATE_TEST_SUITE_P(
    ActivityRewards, RewardStripTest,
    ::testing::Values(RewardStripCase{"TemplateRewardOnly", ActivityReward(0, 1, 0, 3), std::nullopt, 1, u"3"_s, u"1"_s,
                                      std::nullopt, std::nullopt},
                      RewardStripCase{"NoRewardIsZero", std::nullopt, std::nullopt, 1, u"0"_s, u"0"_s, std::nullopt,
                                      std::nullopt},
                      RewardStripCase{"MultipliedAndShortened", ActivityReward(0, 0.5, 0, 750), std::nullopt, 2,
                                      u"1.5K"_s, u"1"_s, std::nullopt, std::nullopt},
                      RewardStripCase{"BonusesSigned", ActivityReward(0, 2, 0, 4), ActivityBonuses(-1, 2), 1, u"4"_s,
                                      u"2"_s, u"+2"_s, u"-1"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the two sizes only with each other, so the exact pixel values can change without
// breaking the test.
TEST(ActivityRewards, TheSmallSizeIsSmallerThanTheBigOne) {
    ActivityRewards small({.reward = ActivityReward(0, 1, 0, 3), .size = RewardSizeEnum::SMALL, .displayName = u"a"_s});
    ActivityRewards big({.reward = ActivityReward(0, 1, 0, 3), .size = RewardSizeEnum::BIG, .displayName = u"a"_s});
    EXPECT_LT(small.findChild<QLabel*>(u"tid_tokens_a"_s)->font().pixelSize(),
              big.findChild<QLabel*>(u"tid_tokens_a"_s)->font().pixelSize());
    EXPECT_LT(small.sizeHint().height(), big.sizeHint().height());
}

TEST(ActivityRewards, TheSymbolsAreDrawnInTheirColours) {
    const QImage token = ActivityRewards::tokenIcon(64, 1).toImage();
    const QImage gem = ActivityRewards::gemIcon(64, 1).toImage();
    EXPECT_EQ(token.pixelColor(4, 32).rgb(), ActivityRewards::kTokenGreen.rgb());  // the coin outside its rim
    EXPECT_EQ(gem.pixelColor(32, 30).rgb(), ActivityRewards::kGemBlue.rgb());      // the middle facet
    // rgb() leaves out the transparency, so the empty corner has to be checked through alpha().
    EXPECT_EQ(token.pixelColor(0, 0).alpha(), 0);
}

}  // namespace

namespace {

// An activity of today with the no-rewards consequence, due by 10:00 (UTC).
Activity rewardStripOverdueActivity() {
    Activity activity;
    activity.id = u"act"_s;
    activity.instance.name = u"Homework"_s;
    activity.reward = ActivityReward(0, 1, 0, 4);
    activity.consequencesNoRewards = true;
    // The slot is given in seconds of the day: 8 * 3600 is 08:00 and 10 * 3600 is 10:00.
    activity.timeSlot = CalendarTimeSlot(u"slot"_s, 8 * 3600, 10 * 3600);
    // A fixed date in UTC, the same one rewardStripAt uses, so the result does not depend on the
    // day or the time zone of the machine.
    activity.createdAt = platform::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(7, 0), QTimeZone::utc()));
    return activity;
}

QDateTime rewardStripAt(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), QTimeZone::utc());
}

struct RewardStripActivityCase {
    const char* name;
    // Without an id the activity counts as never saved, which changes how a zero amount is shown.
    std::optional<QString> id;
    ActivityReward reward;
    qint64 multiply;
    std::optional<ActivityBonuses> bonuses;
    QString tokens;
    QString gems;
    std::optional<QString> tokenBonus;
    std::optional<QString> gemBonus;
};

class RewardStripActivityTest : public ::testing::TestWithParam<RewardStripActivityCase> {};

// Here the amounts, the factor and the bonuses all come from the Activity, and the object names
// use its instance name, "Dishes".
TEST_P(RewardStripActivityTest, ShowsTheActivitysAmounts) {
    const RewardStripActivityCase& c = GetParam();
    Activity activity;
    activity.id = c.id;
    activity.instance.name = u"Dishes"_s;
    activity.instance.multiply = c.multiply;
    activity.reward = c.reward;
    activity.bonuses = c.bonuses;
    ActivityRewards strip({.activity = activity});
    EXPECT_EQ(strip.findChild<QLabel*>(u"tid_tokens_Dishes"_s)->text(), c.tokens);
    EXPECT_EQ(strip.findChild<QLabel*>(u"tid_gems_Dishes"_s)->text(), c.gems);
    auto* tokenChip = strip.findChild<QLabel*>(u"tid_tokens_bonus_Dishes"_s);
    auto* gemChip = strip.findChild<QLabel*>(u"tid_gems_bonus_Dishes"_s);
    EXPECT_EQ(tokenChip ? std::optional(tokenChip->text()) : std::nullopt, c.tokenBonus);
    EXPECT_EQ(gemChip ? std::optional(gemChip->text()) : std::nullopt, c.gemBonus);
    // The colour is looked at only for a negative gem bonus, which one of the cases has. The other
    // chips are compared by text alone.
    if (gemChip && c.gemBonus && c.gemBonus->startsWith(u'-'))
        EXPECT_EQ(gemChip->palette().color(QPalette::WindowText), ActivityRewards::kNegativeRed);
    EXPECT_FALSE(strip.recheckRunning()) << "no timer without the consequence";
}

// The factor applies to the reward but not to the bonus: 2 tokens times 3 show 6, while the bonus
// stays +1. The dash is chosen for each amount separately, so an unsaved activity with 2 tokens
// and no gems shows 2 next to a dash. A bonus of 0 makes no chip.
INSTANTIATE_TEST_SUITE_P(
    ActivityRewards, RewardStripActivityTest,
    ::testing::Values(
        RewardStripActivityCase{"NeverSavedZeroIsADash", std::nullopt, ActivityReward(0, 0, 0, 0), 1, std::nullopt,
                                ActivityRewards::kNoAmount, ActivityRewards::kNoAmount, std::nullopt, std::nullopt},
        RewardStripActivityCase{"SavedZeroIsZero", u"a1"_s, ActivityReward(0, 0, 0, 0), 1, std::nullopt, u"0"_s, u"0"_s,
                                std::nullopt, std::nullopt},
        RewardStripActivityCase{"NeverSavedKeepsItsNonZeroAmount", std::nullopt, ActivityReward(0, 0, 0, 2), 1,
                                std::nullopt, u"2"_s, ActivityRewards::kNoAmount, std::nullopt, std::nullopt},
        RewardStripActivityCase{"MultiplyTimesRewardBonusUnmultiplied", u"a1"_s, ActivityReward(0, 0, 0, 2), 3,
                                ActivityBonuses(0, 1), u"6"_s, u"0"_s, u"+1"_s, std::nullopt},
        RewardStripActivityCase{"NegativeGemBonusIsRedWithItsMinus", u"a1"_s, ActivityReward(0, 1, 0, 1), 1,
                                ActivityBonuses(-2, 0), u"1"_s, u"1"_s, std::nullopt, u"-2"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts ten seconds before the slot ends and moves the clock in steps of 20 seconds, calling
// recheck after each. It returns true only when the flag changes, which must happen once, less
// than one step after the activity itself reads as overdue.
TEST(ActivityRewards, CrossesOutWithinTwentySecondsOfTheSlotsEndAndRedrawsOnlyOnAChange) {
    QDateTime now = rewardStripAt(9, 59, 50);
    // The strip reads the local variable by reference, so assigning to now moves its clock. The
    // variable is declared first and therefore outlives the strip.
    ActivityRewards strip({.activity = rewardStripOverdueActivity(), .now = [&now] { return now; }});
    EXPECT_FALSE(strip.crossedOut());
    EXPECT_TRUE(strip.recheckRunning());
    const auto crosses = [&strip] {
        int shown = 0;
        // The strip is never shown in this test, so isVisible would be false for every cross.
        // isVisibleTo asks instead whether the cross would show together with the strip.
        for (auto* cross : strip.findChildren<DiagonalCrossPainter*>()) shown += cross->isVisibleTo(&strip) ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(crosses(), 0);
    EXPECT_FALSE(strip.recheck()) << "still open: nothing changes";
    // Ticks 20 s apart: the first tick after the window reads as over crosses it out.
    std::optional<QDateTime> crossedAt;
    // Twelve steps reach at most 10:03:50. If the strip never changes, the loop still ends and the
    // assertion below fails.
    for (int tick = 0; tick < 12 && !crossedAt; ++tick) {
        now = now.addSecs(20);
        if (strip.recheck()) crossedAt = now;
    }
    ASSERT_TRUE(crossedAt);
    // Asks the activity, second by second, when it starts to read as overdue, so the test does not
    // have to assume the exact moment at which the slot counts as over.
    QDateTime overSince = rewardStripAt(9, 59, 50);
    while (!rewardStripOverdueActivity().isConsequencesNoRewardsOverdue(overSince)) overSince = overSince.addSecs(1);
    EXPECT_LT(overSince.secsTo(*crossedAt), 20) << "within one tick of the slot's end";
    EXPECT_TRUE(strip.crossedOut());
    EXPECT_EQ(crosses(), 2) << "both amounts, not the symbols";
    // One more step after the change: the strip is still overdue, so recheck must report nothing
    // new and the count of changes must stay at 1.
    now = now.addSecs(20);
    EXPECT_FALSE(strip.recheck());
    EXPECT_EQ(strip.flagChanges(), 1) << "redrawn once, when the flag changed";
}

// Takes one strip through three activities, as happens when a list reuses its rows. Each
// setActivity must work out the crossing and the timer anew and carry nothing over from the
// activity before.
TEST(ActivityRewards, AReusedRowWithoutTheConsequenceIsNotCrossedAndStopsItsTimer) {
    QDateTime now = rewardStripAt(11, 0);
    ActivityRewards strip({.activity = rewardStripOverdueActivity(), .now = [&now] { return now; }});
    ASSERT_TRUE(strip.crossedOut());
    Activity plain = rewardStripOverdueActivity();
    plain.id = u"other"_s;
    // With the consequence removed, the same slot and the same late clock no longer cross anything
    // out.
    plain.consequencesNoRewards.reset();
    strip.setActivity(plain);
    EXPECT_FALSE(strip.crossedOut());
    EXPECT_FALSE(strip.recheckRunning());
    Activity approved = rewardStripOverdueActivity();
    approved.status = ActivityStatusEnum::approved;
    // For an approved activity the loss is already recorded in this flag, so the crossing does not
    // depend on the clock and needs no timer.
    approved.completedNoRewards = true;
    strip.setActivity(approved);
    EXPECT_TRUE(strip.crossedOut()) << "an approved activity that lost its reward shows it once";
    EXPECT_FALSE(strip.recheckRunning()) << "nothing left to re-check";
}

struct RewardStripMutedCase {
    const char* name;
    ActivityStatusEnum status;
    bool mute;
    // The expected outcome, which applies to the amount and to the bonus chip alike.
    bool grey;
};

class RewardStripMutedTest : public ::testing::TestWithParam<RewardStripMutedCase> {};

// Grey needs both an approved status and the option. The token amount and the gem chip are
// sampled, so the test covers a plain amount as well as a chip, and both of the normal colours.
TEST_P(RewardStripMutedTest, MutesOnlyApprovedAmountsWhenAsked) {
    const RewardStripMutedCase& c = GetParam();
    Activity activity;
    activity.id = u"a"_s;
    activity.instance.name = u"Bed"_s;
    activity.status = c.status;
    activity.reward = ActivityReward(0, 2, 0, 3);
    // The gem bonus must not be zero, because a zero bonus gets no chip and the lookup below would
    // return null.
    activity.bonuses = ActivityBonuses(1, 1);
    ActivityRewards strip({.activity = activity, .muteApproved = c.mute});
    const QColor tokens = strip.findChild<QLabel*>(u"tid_tokens_Bed"_s)->palette().color(QPalette::WindowText);
    const QColor chip = strip.findChild<QLabel*>(u"tid_gems_bonus_Bed"_s)->palette().color(QPalette::WindowText);
    EXPECT_EQ(tokens, c.grey ? ActivityRewards::kMutedGrey : ActivityRewards::kTokenGreen);
    EXPECT_EQ(chip, c.grey ? ActivityRewards::kMutedGrey : ActivityRewards::kGemBlue);
}

// Only the first case turns grey. The second drops the option and the last two change the status,
// so each of the two conditions is shown to matter by itself.
INSTANTIATE_TEST_SUITE_P(
    ActivityRewards, RewardStripMutedTest,
    ::testing::Values(RewardStripMutedCase{"ApprovedMuted", ActivityStatusEnum::approved, true, true},
                      RewardStripMutedCase{"ApprovedNotMuted", ActivityStatusEnum::approved, false, false},
                      RewardStripMutedCase{"RejectedKeepsColours", ActivityStatusEnum::rejected, true, false},
                      RewardStripMutedCase{"DueKeepsColours", ActivityStatusEnum::due, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
