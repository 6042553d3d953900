/*
 * Checks how pending transactions and session costs change an avatar's stored balance before they
 * are booked. A table runs one avatar with fixed points through lists of transactions, with or
 * without an account that supplies exchange rates. A separate test mixes several avatars, sessions
 * and transactions to check who is charged and in what order the results come back. The small
 * builders at the top keep the cases down to the amounts that matter.
 */
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/session.h"
#include "app/model/transaction.h"
#include "app/services/avatar_balance_calculator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The default avatar id matches the one avatar in BalanceTest; pass std::nullopt for a transaction
// that belongs to no avatar.
Transaction pending(QString action, ActivityReward given, std::optional<QString> avatarId = u"a1"_s) {
    Transaction t;
    t.action = std::move(action);
    t.given = given;
    t.avatarId = std::move(avatarId);
    return t;
}

// ActivityReward takes bank balance, gems, pocket money and tokens, in that order. These three
// helpers fill one slot each, so a mixed-up position shows up in one place.
ActivityReward tokens(double n) { return ActivityReward(0, 0, 0, n); }
ActivityReward gems(double n) { return ActivityReward(0, n, 0, 0); }
ActivityReward money(double n) { return ActivityReward(0, 0, n, 0); }

// Sets both rates, as an exchange reads the one it needs: tokens per gem, or gems per unit of
// money.
Account rates(qint64 tokensIntoOneGem, qint64 gemsIntoOneMoney) {
    Account account;
    account.rateOptions.tokensIntoOneGem = tokensIntoOneGem;
    account.rateOptions.gemsIntoOneMoney = gemsIntoOneMoney;
    return account;
}

struct BalanceCase {
    const char* name;
    std::optional<Account> account;
    std::vector<Transaction> transactions;
    // Has no bank balance, which the test body checks on its own.
    AvatarBalanceCalculator::Amounts expected;  // from a stored 100 tokens, 20 gems, 5 money
};

// Without an account the cases expect 10 tokens to a gem and 3 gems to one of money: 25 tokens
// become 2.5 gems (75 and 22.5), and 9 gems become 3 money (11 and 8). With rates(20, 3), 2 gems
// give 40 tokens, hence 140 and 18.
std::vector<BalanceCase> balanceCases() {
    using A = AvatarBalanceCalculator::Amounts;
    // In AppliedInOrder 40 tokens first become 4 gems, which with the stored 20 make the 24 that
    // are then exchanged at 2 to 1 for 12 money: 60, 0 and 17. The kinds also differ in which
    // slots they read: a reward of (9, 2, 9, 3) adds only 2 gems and 3 tokens, while
    // change-balance takes gems, money and tokens with their signs.
    return {
        {"TokensToGemsWithoutAccount", std::nullopt, {pending(u"tokens-to-gems"_s, tokens(25))}, A{75, 22.5, 5}},
        {"GemsToTokensAtTheAccountsRate", rates(20, 3), {pending(u"gems-to-tokens"_s, gems(2))}, A{140, 18, 5}},
        {"GemsToMoneyWithoutAccount", std::nullopt, {pending(u"gems-to-money"_s, gems(9))}, A{100, 11, 8}},
        {"MoneyRemoveAndAdd", std::nullopt,
         {pending(u"money-remove"_s, money(2)), pending(u"money-add"_s, money(0.5))}, A{100, 20, 3.5}},
        {"TokensRemoveAndAdd", std::nullopt,
         {pending(u"tokens-remove"_s, tokens(30)), pending(u"tokens-add"_s, tokens(5))}, A{75, 20, 5}},
        {"GemsRemoveAndAdd", std::nullopt, {pending(u"gems-remove"_s, gems(3)), pending(u"gems-add"_s, gems(1))},
         A{100, 18, 5}},
        {"StepsChangeNothing", std::nullopt, {pending(u"steps"_s, ActivityReward(1, 1, 1, 1))}, A{100, 20, 5}},
        {"RewardAddsGemsAndTokens", std::nullopt, {pending(u"reward"_s, ActivityReward(9, 2, 9, 3))}, A{103, 22, 5}},
        {"RejectionTakesThemBack", std::nullopt, {pending(u"activity-reject"_s, ActivityReward(9, 2, 9, 3))},
         A{97, 18, 5}},
        {"SessionForTokens", std::nullopt, {pending(u"session-for-tokens"_s, tokens(4))}, A{96, 20, 5}},
        {"ChangeBalanceMovesAllThree", std::nullopt, {pending(u"change-balance"_s, ActivityReward(9, -1, 2, -10))},
         A{90, 19, 7}},
        {"KindsReadWithoutRegardToCase", std::nullopt, {pending(u"TOKENS-Add"_s, tokens(1))}, A{101, 20, 5}},
        {"UnknownKindIsSkipped", std::nullopt, {pending(u"lottery"_s, tokens(50))}, A{100, 20, 5}},
        {"AppliedInOrder", rates(10, 2),
         {pending(u"tokens-to-gems"_s, tokens(40)), pending(u"gems-to-money"_s, gems(24))}, A{60, 0, 17}},
        // A rate of 0 or less changes nothing (the back end refuses the exchange)
        // instead of dividing by zero.
        {"ZeroRateTokensToGems", rates(0, 3), {pending(u"tokens-to-gems"_s, tokens(25))}, A{100, 20, 5}},
        {"ZeroRateGemsToTokens", rates(0, 3), {pending(u"gems-to-tokens"_s, gems(2))}, A{100, 20, 5}},
        {"ZeroRateGemsToMoney", rates(10, 0), {pending(u"gems-to-money"_s, gems(9))}, A{100, 20, 5}},
        {"NegativeRate", rates(-5, -1), {pending(u"tokens-to-gems"_s, tokens(5)), pending(u"gems-to-money"_s, gems(1))},
         A{100, 20, 5}},
    };
}

class BalanceTest : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(BalanceTest, PendingTransactionsApply) {
    const BalanceCase& c = GetParam();
    // The same points that the expected amounts in the table start from, plus a bank balance of
    // 42.
    Avatar avatar(AvatarFields{.id = u"a1"_s, .pointsObj = ActivityReward(42, 20, 5, 100)});
    // A null account pointer makes the calculator fall back on its default rates; the list of
    // sessions stays empty here.
    const auto balances = AvatarBalanceCalculator::calculateAvatarsBalances(c.account ? &*c.account : nullptr, {avatar},
                                                                          {}, c.transactions);
    ASSERT_EQ(balances.size(), 1u);
    const ActivityReward& b = balances[0].second;
    EXPECT_DOUBLE_EQ(b.tokens, c.expected.tokens);
    EXPECT_DOUBLE_EQ(b.gems, c.expected.gems);
    EXPECT_DOUBLE_EQ(b.poketMoney, c.expected.money);
    // Stays at 42 even where a transaction carries 9 in the bank slot.
    EXPECT_DOUBLE_EQ(b.bancBalance, 42);
    // Dividing a double by zero gives infinity or NaN instead of stopping, so the zero-rate cases
    // need this check.
    EXPECT_TRUE(std::isfinite(b.tokens) && std::isfinite(b.gems) && std::isfinite(b.poketMoney));
}

// The case name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(AvatarBalanceCalculator, BalanceTest, ::testing::ValuesIn(balanceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A session's timeInTokens is taken off the tokens of the avatar it names.
Session owing(QString avatarId, double tokens) {
    Session s;
    s.avatarId = std::move(avatarId);
    s.timeInTokens = tokens;
    return s;
}

TEST(AvatarBalanceCalculatorTest, EachAvatarGetsItsOwnSessionsAndTransactionsInItsOrder) {
    const Avatar first(AvatarFields{.id = u"a1"_s, .pointsObj = ActivityReward(0, 1, 2, 10)});
    const Avatar second(AvatarFields{.id = u"a2"_s, .pointsObj = ActivityReward(7, 3, 4, 5)});
    const Avatar idle(AvatarFields{.id = u"a3"_s, .pointsObj = ActivityReward(1, 2, 3, 4)});
    // For a1 this leaves 10 - 1.5 - 2.25 = 6.25 tokens. The session for ghost matches no avatar
    // and must not charge anyone. The fractions are exact in binary, so plain equality works
    // below.
    const std::vector<Session> sessions{owing(u"a1"_s, 1.5), owing(u"a1"_s, 2.25), owing(u"ghost"_s, 99),
                                        owing(u"a2"_s, 0.5)};
    // a2 ends at 5 - 0.5 + 1 = 5.5 tokens; the 50 tokens without an avatar id reach nobody.
    const std::vector<Transaction> transactions{pending(u"tokens-add"_s, tokens(1), u"a2"_s),
                                                pending(u"tokens-add"_s, tokens(50), std::nullopt)};
    // Passed with a2 before a1, to show that the result follows the order of the avatars given and
    // not that of ids or sessions.
    const auto balances =
        AvatarBalanceCalculator::calculateAvatarsBalances(nullptr, {second, first, idle}, sessions, transactions);
    ASSERT_EQ(balances.size(), 3u);
    EXPECT_EQ(balances[0].first, u"a2"_s);
    EXPECT_EQ(balances[1].first, u"a1"_s);
    EXPECT_EQ(balances[0].second, ActivityReward(7, 3, 4, 5.5));
    EXPECT_EQ(balances[1].second, ActivityReward(0, 1, 2, 6.25));
    EXPECT_EQ(balances[2].second, idle.pointsObj);
    // Looks a balance up by avatar id and comes back empty for an id that has none.
    EXPECT_EQ(balanceOf(balances, u"a1"_s), ActivityReward(0, 1, 2, 6.25));
    EXPECT_FALSE(balanceOf(balances, u"ghost"_s));
    EXPECT_TRUE(AvatarBalanceCalculator::calculateAvatarsBalances(nullptr, {}, sessions, transactions).empty());
}

}  // namespace
