/*
 * Checks reward and bonus amounts from their stored form to the short texts shown to users.
 * Reading rewards is lenient and rounds, bonuses keep their decimals, and writing gives doubles
 * that read back as equal objects. The formatting tests are tables of an amount and its exact
 * text, covering cutting, suffixes, signs and values that no integer type can hold.
 */
#include "app/model/activity_reward.h"
#include "app/model/concrete_type.h"
#include "app/model/friendly_token_gems.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// The label is printed when a case fails. The arguments of expected run in the order bancBalance,
// gems, poketMoney, tokens.
struct AmountCase {
    const char* label;
    ValueMap stored;
    ActivityReward expected;
};

class ActivityRewardReading : public testing::TestWithParam<AmountCase> {};

TEST_P(ActivityRewardReading, ReadsTextFormsAndRoundsPerKind) {
    EXPECT_EQ(ActivityReward::fromJson(GetParam().stored), GetParam().expected) << GetParam().label;
}

// Tokens and gems round to one decimal and poketMoney to two, with halves going away from zero:
// 7.25 becomes 7.3, 3.125 becomes 3.13 and -0.05 becomes -0.1. Text is trimmed and parsed, and
// what is not a number reads as 0. The odd key spellings are part of the stored format, so
// correcting them would make existing amounts read as 0.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ActivityRewardReading,
    testing::Values(
        AmountCase{"tokens as text", ValueMap{{u"tokens"_s, u"7.25"_s}}, ActivityReward(0, 0, 0, 7.3)},
        AmountCase{"money to two decimals", ValueMap{{u"poketMoney"_s, 3.125}}, ActivityReward(0, 0, 3.13, 0)},
        AmountCase{"negative gems away from zero", ValueMap{{u"gems"_s, -0.05}}, ActivityReward(0, -0.1, 0, 0)},
        AmountCase{"integers and padded text", ValueMap{{u"bancBalance"_s, 4}, {u"tokens"_s, u" 12 "_s}},
                   ActivityReward(4, 0, 0, 12)},
        AmountCase{"null, bool, list and junk read 0",
                   ValueMap{{u"bancBalance"_s, Value()}, {u"gems"_s, true}, {u"poketMoney"_s, platform::ValueList{}},
                            {u"tokens"_s, u"abc"_s}},
                   ActivityReward()},
        AmountCase{"misspelled stored keys are the real ones",
                   ValueMap{{u"bankBalance"_s, 5}, {u"pocketMoney"_s, 5}, {u"bancBalance"_s, 1}, {u"poketMoney"_s, 2}},
                   ActivityReward(1, 0, 2, 0)}));

TEST(ActivityReward, WritesTheFourKeysInOrderAndReadsThemBack) {
    const ActivityReward reward(1.5, 2, 3.25, 4);
    const ValueMap stored = reward.forRequest();
    EXPECT_EQ(stored.keys(), (QList<QString>{u"bancBalance"_s, u"gems"_s, u"poketMoney"_s, u"tokens"_s}));
    // The whole amount 2 is still written as a double, so the stored type does not depend on the
    // value.
    EXPECT_TRUE(stored.value(u"gems").isDouble());
    EXPECT_EQ(ActivityReward::fromJson(stored), reward);
    EXPECT_EQ(reward.copyWith({.tokens = 9}), ActivityReward(1.5, 2, 3.25, 9));
    EXPECT_EQ(reward.toString(), u"Points{bancBalance: 1.5, gems: 2.0, poketMoney: 3.25, tokens: 4.0}"_s);
}

TEST(ActivityBonuses, AreNotRounded) {
    const auto bonuses = ActivityBonuses::fromJson(ValueMap{{u"additionalTokens"_s, u"2.25"_s}});
    // Rounded like a reward, this would be 2.3.
    EXPECT_EQ(bonuses, ActivityBonuses(0, 2.25));
    EXPECT_EQ(ActivityBonuses::fromJson(bonuses.forRequest()), bonuses);
    EXPECT_EQ(bonuses.toString(), u"Bonuses{additionalGems: 0.0, additionalTokens: 2.25}"_s);
}

TEST(ConcreteType, ParsesExactNamesOnly) {
    EXPECT_EQ(ConcreteTypes::fromName(u"GEMS"), ConcreteType::GEMS);
    // Matching respects case, and an unknown name gives no value instead of a default.
    EXPECT_EQ(ConcreteTypes::fromName(u"gems"), std::nullopt);
    EXPECT_EQ(ConcreteTypes::name(ConcreteType::MONEY), u"MONEY"_s);
}

// The expected text is UTF-16 so that it can sit in a plain table and become a QString in the
// test.
struct PointsCase {
    double amount;
    bool bigNumberDecimal;
    const char16_t* expected;
};

class FriendlyPoints : public testing::TestWithParam<PointsCase> {};

TEST_P(FriendlyPoints, CutsFloorsAndShortens) {
    EXPECT_EQ(FriendlyTokenGems::toFriendlyPoints(GetParam().amount, GetParam().bigNumberDecimal),
              QString::fromUtf16(GetParam().expected))
        << GetParam().amount;
}

// Small amounts keep a decimal (7.5), while 12.9 and -12.7 are floored to 12 and -13. With a
// suffix the digits are cut, not rounded: 999999 gives 999.9K and -1550 gives -1.5K. The flag
// turns shortening off, so 1550.5 stays whole. E stands for 10^18 and is the last suffix here, so
// 1e40 prints as 10^22 followed by E.
INSTANTIATE_TEST_SUITE_P(Table, FriendlyPoints,
                         testing::Values(PointsCase{0, false, u"0"}, PointsCase{7, false, u"7"},
                                         PointsCase{7.5, false, u"7.5"}, PointsCase{-7.5, false, u"-7.5"},
                                         PointsCase{12.9, false, u"12"}, PointsCase{-12.7, false, u"-13"},
                                         PointsCase{1000, false, u"1K"}, PointsCase{1550, false, u"1.5K"},
                                         PointsCase{999999, false, u"999.9K"}, PointsCase{-1550, false, u"-1.5K"},
                                         PointsCase{2.5e6, false, u"2.5M"}, PointsCase{3e18, false, u"3E"},
                                         PointsCase{1550, true, u"1550"}, PointsCase{1550.5, true, u"1550.5"},
                                         // Amounts no integer can hold get a text, not an out-of-range conversion.
                                         PointsCase{std::numeric_limits<double>::quiet_NaN(), false, u"NaN"},
                                         PointsCase{std::numeric_limits<double>::infinity(), false, u"Infinity"},
                                         PointsCase{-std::numeric_limits<double>::infinity(), false, u"-Infinity"},
                                         PointsCase{1e40, false, u"10000000000000000000000E"},
                                         PointsCase{-1e40, false, u"-10000000000000000000000E"}));

struct MoneyCase {
    double amount;
    std::optional<CurrencyEnum> currency;
    const char16_t* expected;
};

class FriendlyMoney : public testing::TestWithParam<MoneyCase> {};

TEST_P(FriendlyMoney, PrintsTheSymbolBeforeTheAmount) {
    EXPECT_EQ(FriendlyTokenGems::toFriendlyMoneyPoints(GetParam().amount, GetParam().currency),
              QString::fromUtf16(GetParam().expected))
        << GetParam().amount;
}

// Unlike points, 5 gets two decimals and 2000 becomes 2.0K with its zero, while 12 stays bare. A
// minus goes before the symbol, and without a currency the dollar sign is used.
INSTANTIATE_TEST_SUITE_P(Table, FriendlyMoney,
                         testing::Values(MoneyCase{5, CurrencyEnum::USD, u"$5.00"}, MoneyCase{12, CurrencyEnum::USD, u"$12"},
                                         MoneyCase{2000, CurrencyEnum::USD, u"$2.0K"},
                                         MoneyCase{-3.5, CurrencyEnum::EUR, u"-€3.50"},
                                         MoneyCase{2.5e6, CurrencyEnum::UAH, u"₴2.5M"},
                                         MoneyCase{1, std::nullopt, u"$1.00"}));

}  // namespace
