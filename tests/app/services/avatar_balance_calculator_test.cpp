#include "app/services/avatar_balance_calculator.h"

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/session.h"
#include "app/model/transaction.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    std::optional<std::pair<qint64, qint64>> rates;  // tokens per gem, gems per money
    std::vector<std::pair<QString, double>> sessions;
    std::vector<std::tuple<QString, QString, ActivityReward>> transactions;  // avatar, action, given
    ActivityReward expected;                                                 // from 1 bank, 5 gems, 6 money, 10 tokens
};

class AvatarBalanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(AvatarBalanceTest, StoredBalanceLessWhatIsOwedWithPendingTransactions) {
    const Case& c = GetParam();
    std::optional<Account> account;
    if (c.rates) {
        account = Account::fromDocumentSnapshot(u"acc"_s, {});
        account->rateOptions.tokensIntoOneGem = c.rates->first;
        account->rateOptions.gemsIntoOneMoney = c.rates->second;
    }
    AvatarFields fields;
    fields.id = u"kid"_s;
    fields.pointsObj = ActivityReward(1, 5, 6, 10);
    std::vector<Session> sessions;
    for (const auto& [avatar, tokens] : c.sessions) {
        Session session;
        session.avatarId = avatar;
        session.timeInTokens = tokens;
        sessions.push_back(session);
    }
    std::vector<Transaction> transactions;
    for (const auto& [avatar, action, given] : c.transactions) {
        Transaction transaction;
        if (!avatar.isEmpty()) transaction.avatarId = avatar;
        transaction.action = action;
        transaction.given = given;
        transactions.push_back(transaction);
    }
    const auto balances =
        AvatarBalanceCalculator::calculateAvatarsBalances(account, {Avatar(fields)}, sessions, transactions);
    ASSERT_EQ(balances.size(), 1u);
    const ActivityReward& got = balances.at(u"kid"_s);
    EXPECT_DOUBLE_EQ(got.bancBalance, c.expected.bancBalance);
    EXPECT_DOUBLE_EQ(got.gems, c.expected.gems);
    EXPECT_DOUBLE_EQ(got.poketMoney, c.expected.poketMoney);
    EXPECT_DOUBLE_EQ(got.tokens, c.expected.tokens);
}

const ActivityReward kTokens(double t) { return ActivityReward(0, 0, 0, t); }
const ActivityReward kGems(double g) { return ActivityReward(0, g, 0, 0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AvatarBalanceTest,
    ::testing::Values(
        Case{"untouched", std::nullopt, {}, {}, ActivityReward(1, 5, 6, 10)},
        Case{"owedSessions", std::nullopt, {{u"kid"_s, 1.5}, {u"kid"_s, 2.25}, {u"other"_s, 3}}, {},
             ActivityReward(1, 5, 6, 6.25)},
        Case{"tokensToGemsWithoutAccount", std::nullopt, {}, {{u"kid"_s, u"tokens-to-gems"_s, kTokens(25)}},
             ActivityReward(1, 7.5, 6, -15)},
        Case{"gemsToTokensAtTheAccountsRate", std::pair<qint64, qint64>{20, 3}, {},
             {{u"kid"_s, u"gems-to-tokens"_s, kGems(2)}}, ActivityReward(1, 3, 6, 50)},
        Case{"gemsToMoneyWithoutAccount", std::nullopt, {}, {{u"kid"_s, u"gems-to-money"_s, kGems(9)}},
             ActivityReward(1, -4, 9, 10)},
        Case{"stepsAndUnknownKindsChangeNothing", std::nullopt, {},
             {{u"kid"_s, u"steps"_s, kTokens(5)}, {u"kid"_s, u"no-such-kind"_s, kTokens(5)}},
             ActivityReward(1, 5, 6, 10)},
        Case{"withoutAvatarIgnored", std::nullopt, {}, {{QString(), u"tokens-add"_s, kTokens(5)}},
             ActivityReward(1, 5, 6, 10)},
        Case{"appliedInOrder", std::nullopt, {},
             {{u"kid"_s, u"change-balance"_s, ActivityReward(9, 1, 2, 3)}, {u"kid"_s, u"activity-reject"_s, ActivityReward(0, 1, 0, 1)}},
             ActivityReward(1, 5, 8, 12)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
