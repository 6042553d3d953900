/*
 * Checks how rewards and bonuses are read from value maps, written back, copied and turned into
 * display text. The reading tests parse a map, call forRequest() on the record and send the result
 * through the embedded store before parsing it again. Tests of built-in names register their texts
 * first, because display names and copies depend on them.
 */
#include "app/model/activity.h"
#include "app/model/bonus.h"
#include "app/model/reward.h"

#include "tests/app/model/records2_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

class RewardBonusTest : public records2_test::LoggingTest {};

TEST_F(RewardBonusTest, RewardsNeedTheirAmountsAndName) {
    const ValueMap document{{u"gems"_s, 1}, {u"name"_s, u"Small"_s}, {u"tokens"_s, 5}};
    const auto reward = Reward::fromDocumentSnapshot(u"r1"_s, document);
    ASSERT_TRUE(reward.hasValue());
    EXPECT_EQ(reward->localizedName, QString());
    EXPECT_EQ(reward->forRequest().keys(), (QList<QString>{u"gems"_s, u"name"_s, u"tokens"_s, u"localizedName"_s}));
    // Reward equality looks at the id alone, so the amount is compared as a field; comparing whole
    // rewards would pass with wrong tokens.
    EXPECT_EQ(Reward::fromDocumentSnapshot(u"r1"_s, storeRoundTrip(u"accounts/acc/rewards/r1"_s, reward->forRequest()))
                  ->tokens,
              5);

    // Starting again from a full document in each pass ties the failure to the one missing key.
    for (const QString& key : {u"gems"_s, u"name"_s, u"tokens"_s}) {
        ValueMap broken = document;
        broken.remove(key);
        EXPECT_FALSE(Reward::fromDocumentSnapshot(u"r1"_s, broken).hasValue()) << key.toStdString();
    }
    ValueMap fractional = document;
    fractional.insert(u"tokens"_s, 5.5);
    EXPECT_FALSE(Reward::fromDocumentSnapshot(u"r1"_s, fractional).hasValue());
}

TEST(RewardValues, AreTheSameRewardByIdOnly) {
    Reward a;
    a.id = u"r1"_s;
    a.tokens = 5;
    Reward b = a.copyWith({.tokens = 9});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, a.copyWith({.id = u"r2"_s}));
}

TEST(RewardValues, BuiltInNamesFollowTheLanguage) {
    records2_test::ScopedTexts texts({{u"rewards::small"_s, u"Small treat"_s}});
    Reward builtIn;
    builtIn.localizedName = u"rewards::small"_s;
    EXPECT_EQ(builtIn.displayName(), u"Small treat"_s);
    // A name equal to the built-in text is kept as empty, so the copy goes on following the
    // language; a different one is trimmed and takes over.
    EXPECT_EQ(builtIn.copyWith({.name = u"Small treat"_s}).name, QString());
    EXPECT_EQ(builtIn.copyWith({.name = u" Big "_s}).displayName(), u"Big"_s);
}

TEST_F(RewardBonusTest, BonusPeriodsReadWithDefaults) {
    const auto bonus = Bonus::fromDocumentSnapshot(u"b1"_s, ValueMap{{u"name"_s, u"Weekend"_s}});
    ASSERT_TRUE(bonus.hasValue());
    EXPECT_TRUE(bonus->automatic);
    EXPECT_FALSE(bonus->hidden);
    EXPECT_EQ(bonus->multiplierTokens, 0);
    EXPECT_EQ(bonus->multiplierGems, 0);
    EXPECT_FALSE(bonus->startAt.has_value());
    const ValueMap written = bonus->forRequest();
    // One key was read but 11 are written, so a new field in the writer changes this count.
    EXPECT_EQ(written.keys().size(), 11);
    EXPECT_EQ(written.keys().front(), u"automatic"_s);
    EXPECT_EQ(*Bonus::fromDocumentSnapshot(u"b1"_s, storeRoundTrip(u"accounts/acc/bonuses/b1"_s, written)), *bonus);
    // A missing field takes its default, but one of the wrong kind fails the whole read.
    EXPECT_FALSE(Bonus::fromDocumentSnapshot(u"b1"_s, ValueMap{{u"hidden"_s, u"no"_s}}).hasValue());
    EXPECT_FALSE(Bonus::fromDocumentSnapshot(u"b1"_s, ValueMap{{u"multiplierTokens"_s, 2.5}}).hasValue());
}

struct ChipCase {
    qint64 percent;
    std::optional<double> rewardTokens;  // none: no activity; NaN: activity without reward
    QString text;
};

class BonusChipTest : public ::testing::TestWithParam<ChipCase> {};

TEST_P(BonusChipTest, ShowsTheIncrease) {
    Bonus bonus;
    bonus.multiplierTokens = GetParam().percent;
    std::optional<Activity> activity;
    // No activity becomes a null pointer, and NaN an activity whose reward stays unset. NaN needs
    // isnan(), as it is unequal even to itself.
    if (GetParam().rewardTokens) {
        activity.emplace();
        if (!std::isnan(*GetParam().rewardTokens)) activity->reward = ActivityReward(0, 0, 0, *GetParam().rewardTokens);
    }
    EXPECT_EQ(bonus.tokensAsString(activity ? &*activity : nullptr), GetParam().text);
}

// 25% of a reward of 10 is 2.5, shown with a plus; without an activity the percentage itself is
// shown. A negative increase brings its own minus sign.
INSTANTIATE_TEST_SUITE_P(Chips, BonusChipTest,
                         ::testing::Values(ChipCase{25, 10.0, u"+2.5"_s}, ChipCase{25, std::nullopt, u"x25%"_s},
                                           ChipCase{25, std::nan(""), u"0"_s}, ChipCase{-10, 10.0, u"-1"_s},
                                           ChipCase{200, 10.0, u"+20"_s}));

TEST(BonusValues, CopiesClearThePictureAndKeepBuiltInTexts) {
    records2_test::ScopedTexts texts({{u"bonuses::weekend"_s, u"Weekend"_s}, {u"bonuses::weekend_d"_s, u"More"_s}});
    Bonus builtIn;
    builtIn.localizedName = u"bonuses::weekend"_s;
    builtIn.localizedDescription = u"bonuses::weekend_d"_s;
    builtIn.img = u"pic"_s;
    // An empty optional for img removes the picture, whereas a field left out, such as
    // localizedDescription, keeps its value.
    const Bonus copy = builtIn.copyWith({.description = u"More"_s, .name = u"Weekend"_s, .img = std::optional<QString>()});
    EXPECT_EQ(copy.name, QString());
    EXPECT_EQ(copy.description, QString());
    EXPECT_FALSE(copy.img.has_value());
    EXPECT_EQ(copy.displayDescription(), u"More"_s);
    EXPECT_NE(copy, builtIn);
    EXPECT_TRUE(builtIn.copyWith({.name = u"Party"_s}).isNameOverridden());
}

}  // namespace
