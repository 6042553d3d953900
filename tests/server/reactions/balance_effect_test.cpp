/*
 * Checks how a movement's action and amounts turn into a change of the balance. Each row of the
 * table goes through effectOf, which builds the movement and, when rates are given, an account to
 * carry them, and then calls server::balanceEffect. The table compares the signed change and the
 * list of currencies touched. The separate test at the end holds inputs for which no effect may
 * come back: an unknown action, or an exchange whose own rate is zero or negative.
 */
#include "server/reactions/balance_effect.h"

#include "app/model/account.h"
#include "app/model/transaction.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The family's exchange rates; none stands for a missing account (the default rates).
struct EffectRates {
    // Tokens that one gem is worth: at 20, exchanging 2 gems yields 40 tokens.
    qint64 tokensIntoOneGem;
    qint64 gemsIntoOneMoney;
};

std::optional<server::BalanceEffect> effectOf(const char16_t* action, const ActivityReward& given,
                                              std::optional<EffectRates> rates) {
    Transaction movement;
    movement.action = QString::fromUtf16(action);
    movement.given = given;
    Account account;
    if (rates) {
        account.rateOptions.tokensIntoOneGem = rates->tokensIntoOneGem;
        account.rateOptions.gemsIntoOneMoney = rates->gemsIntoOneMoney;
    }
    // A null account selects the default rates, which the exchange rows without rates rely on: 25
    // tokens become 2.5 gems at 10 tokens a gem, and 9 gems become 3 of money at 3 gems a unit.
    return server::balanceEffect(movement, rates ? &account : nullptr);
}

struct EffectCase {
    const char* name;
    const char16_t* action;
    ActivityReward given;  // bancBalance, gems, poketMoney, tokens
    std::optional<EffectRates> rates;
    // The expected change with its sign, which the action decides: 30 gems given become -30 for
    // gems-remove and 30 for gems-add.
    ActivityReward change;
    // The order counts: tokens, then gems, then money, whichever way an exchange goes.
    QStringList kinds;
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class BalanceEffectTable : public ::testing::TestWithParam<EffectCase> {};

TEST_P(BalanceEffectTable, MovesTheBalanceAsTheAppShowsIt) {
    const EffectCase& c = GetParam();
    const auto effect = effectOf(c.action, c.given, c.rates);
    // An empty result ends the test here, because the lines below dereference it.
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->change.tokens, c.change.tokens);
    EXPECT_DOUBLE_EQ(effect->change.gems, c.change.gems);
    EXPECT_DOUBLE_EQ(effect->change.poketMoney, c.change.poketMoney);
    // Holds for every row, also for change-balance, whose movement carries a bank balance of 9.
    EXPECT_EQ(effect->change.bancBalance, 0);
    EXPECT_EQ(effect->concreteTypes, c.kinds);
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, BalanceEffectTable,
    ::testing::Values(
        EffectCase{"TokensToGemsAtTheDefaultRate",
                   u"tokens-to-gems",
                   {0, 0, 0, 25},
                   std::nullopt,
                   {0, 2.5, 0, -25},
                   {u"TOKENS"_s, u"GEMS"_s}},
        EffectCase{"GemsToTokensAtTheFamilysRate",
                   u"gems-to-tokens",
                   {0, 2, 0, 0},
                   EffectRates{20, 3},
                   {0, -2, 0, 40},
                   {u"TOKENS"_s, u"GEMS"_s}},
        EffectCase{"GemsToMoney", u"gems-to-money", {0, 9, 0, 0}, std::nullopt, {0, -9, 3, 0}, {u"GEMS"_s, u"MONEY"_s}},
        EffectCase{"MoneyRemove", u"money-remove", {0, 0, 4, 0}, std::nullopt, {0, 0, -4, 0}, {u"MONEY"_s}},
        EffectCase{"MoneyAdd", u"money-add", {0, 0, 4, 0}, std::nullopt, {0, 0, 4, 0}, {u"MONEY"_s}},
        EffectCase{"TokensRemove", u"tokens-remove", {0, 0, 0, 3}, std::nullopt, {0, 0, 0, -3}, {u"TOKENS"_s}},
        EffectCase{"TokensAddInCapitals", u"TOKENS-ADD", {0, 0, 0, 3}, std::nullopt, {0, 0, 0, 3}, {u"TOKENS"_s}},
        EffectCase{"GemsRemove", u"gems-remove", {0, 30, 0, 0}, std::nullopt, {0, -30, 0, 0}, {u"GEMS"_s}},
        EffectCase{"GemsAdd", u"gems-add", {0, 30, 0, 0}, std::nullopt, {0, 30, 0, 0}, {u"GEMS"_s}},
        EffectCase{"StepsMoveNothing", u"steps", {0, 1, 1, 1}, std::nullopt, {0, 0, 0, 0}, {}},
        EffectCase{
            "RewardPaysTokensAndGems", u"reward", {0, 2, 7, 5}, std::nullopt, {0, 2, 0, 5}, {u"TOKENS"_s, u"GEMS"_s}},
        EffectCase{"RejectionTakesThemBack",
                   u"activity-reject",
                   {0, 2, 7, 5},
                   std::nullopt,
                   {0, -2, 0, -5},
                   {u"TOKENS"_s, u"GEMS"_s}},
        EffectCase{
            "SessionForTokens", u"session-for-tokens", {0, 0, 0, 1.5}, std::nullopt, {0, 0, 0, -1.5}, {u"TOKENS"_s}},
        EffectCase{"ChangeBalanceKeepsTheBankBalance",
                   u"change-balance",
                   {9, 1, -2, 3},
                   std::nullopt,
                   {0, 1, -2, 3},
                   {u"TOKENS"_s, u"GEMS"_s, u"MONEY"_s}}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

TEST(BalanceEffect, AMovementWithoutADefinedResultHasNoEffect) {
    EXPECT_FALSE(effectOf(u"tokens-to-diamonds", ActivityReward(0, 1, 1, 1), std::nullopt));
    // Tokens are divided by this rate, so 0 leaves 10 tokens without a result.
    EXPECT_FALSE(effectOf(u"tokens-to-gems", ActivityReward(0, 0, 0, 10), EffectRates{0, 3}));
    // At -10, taking 2 gems would also take 20 tokens instead of giving them.
    EXPECT_FALSE(effectOf(u"gems-to-tokens", ActivityReward(0, 2, 0, 0), EffectRates{-10, 3}));
    EXPECT_FALSE(effectOf(u"gems-to-money", ActivityReward(0, 9, 0, 0), EffectRates{10, -1}));
    // An exchange at a good rate in a family with one bad rate still has its effect.
    EXPECT_TRUE(effectOf(u"gems-to-money", ActivityReward(0, 9, 0, 0), EffectRates{0, 3}));
}

}  // namespace
