#include "app/widget/labels/activity_rewards.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct RewardStripCase {
    const char* name;
    std::optional<ActivityReward> reward;
    std::optional<ActivityBonuses> bonuses;
    double multiply;
    QString tokens;
    QString gems;
    std::optional<QString> tokenBonus;  // the chip's text, when there is a chip
    std::optional<QString> gemBonus;
};

class RewardStripTest : public ::testing::TestWithParam<RewardStripCase> {};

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
    EXPECT_EQ(tokenChip ? std::optional(tokenChip->text()) : std::nullopt, c.tokenBonus);
    EXPECT_EQ(gemChip ? std::optional(gemChip->text()) : std::nullopt, c.gemBonus);
    EXPECT_EQ(tokens->palette().color(QPalette::WindowText), ActivityRewards::kTokenGreen);
    EXPECT_EQ(gems->palette().color(QPalette::WindowText), ActivityRewards::kGemBlue);
}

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
    EXPECT_EQ(token.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
