// Settling never takes a balance below zero, or below what the parents let the child
// borrow: the movement is refused with the reason, and a goal's redemption whose gems
// are not there is refused with it.

#include "app/model/activity_reward.h"
#include "server/reactions/balance_effect.h"
#include "server/reactions/transaction_settlement.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

// av1 holds 10 tokens, 4 gems and 2 of money before the movement.
struct FloorCase {
    const char* name;
    const char16_t* action;
    ActivityReward given;  // bancBalance, gems, poketMoney, tokens
    qint64 debitTokens = 0;
    qint64 debitMoney = 0;
    bool settles = true;
    ActivityReward after = ActivityReward(0, 4, 2, 10);  // av1's balance afterwards
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class BalanceFloorTable : public reactions_test::ReactionsFixture, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(BalanceFloorTable, AMovementThatWouldGoBelowTheFloorIsRefusedWithTheReason) {
    const FloorCase& c = GetParam();
    put(u"accounts/fam/avatars/av1"_s, {{u"name"_s, u"Ann"_s},
                                        {u"pointsObj"_s, ActivityReward(0, 4, 2, 10).forRequest()},
                                        {u"debitTokens"_s, c.debitTokens},
                                        {u"debitMoney"_s, c.debitMoney}});
    put(u"accounts/fam/transactions/t1"_s,
        movement(QString::fromUtf16(c.action), c.given.tokens, c.given.gems, c.given.poketMoney));

    auto settled = run(server::settleTransaction(db(), u"accounts/fam/transactions/t1"_s));
    ASSERT_TRUE(settled) << settled.error().message.toStdString();
    EXPECT_TRUE(*settled);
    const ValueMap done = get(u"accounts/fam/transactions/t1"_s);
    EXPECT_TRUE(done.value(u"doneAt").isTimestamp());
    EXPECT_EQ(done.value(u"success"), Value(c.settles));
    if (!c.settles) EXPECT_TRUE(done.value(u"result").asText()->startsWith(u"Not enough"));
    EXPECT_DOUBLE_EQ(tokensOf(), c.after.tokens);
    EXPECT_DOUBLE_EQ(gemsOf(), c.after.gems);
    EXPECT_DOUBLE_EQ(moneyOf(), c.after.poketMoney);
}

INSTANTIATE_TEST_SUITE_P(
    Movements, BalanceFloorTable,
    ::testing::Values(
        FloorCase{"TokensRemoveOfTheWholeBalance", u"tokens-remove", {0, 0, 0, 10}, 0, 0, true, {0, 4, 2, 0}},
        FloorCase{"TokensRemoveOfATenthMore", u"tokens-remove", {0, 0, 0, 10.1}, 0, 0, false},
        FloorCase{"TokensRemoveWithinTheBorrowingLimit", u"tokens-remove", {0, 0, 0, 13}, 3, 0, true, {0, 4, 2, -3}},
        FloorCase{"TokensRemoveBeyondTheBorrowingLimit", u"tokens-remove", {0, 0, 0, 14}, 3, 0, false},
        FloorCase{"ANegativeBorrowingLimitLendsNothing", u"tokens-remove", {0, 0, 0, 11}, -5, 0, false},
        FloorCase{"GemsAreNeverBorrowed", u"gems-remove", {0, 5, 0, 0}, 100, 100, false},
        FloorCase{"MoneyWithinTheBorrowingLimit", u"money-remove", {0, 0, 3, 0}, 0, 1, true, {0, 4, -1, 10}},
        FloorCase{"MoneyBelowZero", u"money-remove", {0, 0, 3, 0}, 0, 0, false},
        FloorCase{"AnExchangeOfMoreTokensThanThereAre", u"tokens-to-gems", {0, 0, 0, 20}, 0, 0, false},
        FloorCase{"AnExchangeOfANegativeAmountTakesGems", u"tokens-to-gems", {0, 0, 0, -100}, 0, 0, false},
        FloorCase{"GemsIntoMoney", u"gems-to-money", {0, 3, 0, 0}, 0, 0, true, {0, 1, 2.3, 10}},  // 10 gems a unit
        // A parent's change of the balance: any balance, but none below zero.
        FloorCase{"AParentsChangeDownToZero", u"change-balance", {0, -4, -2, -10}, 0, 0, true, {0, 0, 0, 0}},
        FloorCase{"AParentsChangeBelowZero", u"change-balance", {0, -5, 1, 1}, 0, 0, false},
        // The back end's charges for what the child has had already are always made.
        FloorCase{"AScreenTimeChargeMayGoIntoDebt", u"session-for-tokens", {0, 0, 0, 12}, 0, 0, true, {0, 4, 2, -2}},
        FloorCase{"AWithdrawnRewardIsTakenBack", u"activity-reject", {0, 5, 0, 1}, 0, 0, true, {0, -1, 2, 9}}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

using BalanceFloorTest = reactions_test::ReactionsFixture;

TEST_F(BalanceFloorTest, ABalanceInDebtMayStillBeRaised) {
    put(u"accounts/fam/avatars/av1"_s,
        {{u"name"_s, u"Ann"_s}, {u"pointsObj"_s, ActivityReward(0, 0, 0, -6).forRequest()}});
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-add"_s, 2));
    ASSERT_TRUE(run(server::settleTransaction(db(), u"accounts/fam/transactions/t1"_s)));
    EXPECT_EQ(get(u"accounts/fam/transactions/t1"_s).value(u"success"), Value(true));
    EXPECT_DOUBLE_EQ(tokensOf(), -4);
}

// Two charges that each fit the balance but not together: settled in one settlement or
// in two at once, the first is made and the second refused.
TEST_F(BalanceFloorTest, TwoChargesThatFitOnlyOneByOneAreNotBothMade) {
    put(u"accounts/fam/transactions/a"_s, movement(u"tokens-remove"_s, 7));
    put(u"accounts/fam/transactions/b"_s, movement(u"tokens-remove"_s, 6));
    auto together =
        run(server::settleTransactions(db(), {u"accounts/fam/transactions/a"_s, u"accounts/fam/transactions/b"_s}));
    ASSERT_TRUE(together) << together.error().message.toStdString();
    EXPECT_EQ(*together, 2);
    EXPECT_DOUBLE_EQ(tokensOf(), 3);
    EXPECT_EQ(get(u"accounts/fam/transactions/a"_s).value(u"success"), Value(true));
    EXPECT_EQ(get(u"accounts/fam/transactions/b"_s).value(u"success"), Value(false));

    put(u"accounts/fam/transactions/c"_s, movement(u"gems-remove"_s, 0, 3));
    put(u"accounts/fam/transactions/d"_s, movement(u"gems-remove"_s, 0, 3));
    auto atOnce = run([](platform::firestore::Firestore& store) -> QCoro::Task<std::pair<bool, bool>> {
        // Both started before either is awaited: their store transactions overlap.
        auto first = server::settleTransaction(store, u"accounts/fam/transactions/c"_s);
        auto second = server::settleTransaction(store, u"accounts/fam/transactions/d"_s);
        auto c = co_await std::move(first);
        auto d = co_await std::move(second);
        co_return std::pair{c && *c, d && *d};
    }(db()));
    EXPECT_TRUE(atOnce.first && atOnce.second);
    EXPECT_DOUBLE_EQ(gemsOf(), 1);
    const Value c = get(u"accounts/fam/transactions/c"_s).value(u"success");
    const Value d = get(u"accounts/fam/transactions/d"_s).value(u"success");
    EXPECT_TRUE((c == Value(true) && d == Value(false)) || (c == Value(false) && d == Value(true)));
}

// A redemption's gems are taken only when they are there as it is settled; one whose
// gems went meanwhile is rejected with its movement and never handed over.
TEST_F(BalanceFloorTest, ARedemptionIsSettledOnlyWhenTheGemsAreThere) {
    const auto redeem = [&](const QString& id, double cost) {
        ValueMap gems = movement(u"gems-remove"_s, 0, cost);
        put(u"accounts/fam/transactions/"_s + id, gems);
        put(u"accounts/fam/unlocked_goals/"_s + id, {{u"name"_s, u"Bike"_s},
                                                     {u"avatarId"_s, u"av1"_s},
                                                     {u"cost"_s, qint64(cost)},
                                                     {u"goalId"_s, u"bike"_s},
                                                     {u"transactionId"_s, id},
                                                     {u"status"_s, u"waiting_approval"_s}});
    };
    redeem(u"r1"_s, 3);
    redeem(u"r2"_s, 3);
    auto settled =
        run(server::settleTransactions(db(), {u"accounts/fam/transactions/r1"_s, u"accounts/fam/transactions/r2"_s}));
    ASSERT_TRUE(settled) << settled.error().message.toStdString();
    EXPECT_DOUBLE_EQ(gemsOf(), 1);
    EXPECT_EQ(get(u"accounts/fam/unlocked_goals/r1"_s).value(u"status"), Value(u"waiting_approval"_s));
    const ValueMap refused = get(u"accounts/fam/unlocked_goals/r2"_s);
    EXPECT_EQ(refused.value(u"status"), Value(u"rejected"_s));
    EXPECT_TRUE(refused.value(u"rejectedAt").isTimestamp());
    EXPECT_EQ(get(u"accounts/fam/transactions/r2"_s).value(u"success"), Value(false));
    // Nothing was taken, so nothing is given back.
    EXPECT_FALSE(exists(u"accounts/fam/transactions/r2-refund"_s));
}

TEST(BalanceFloor, OnlyWhatALimitLendsLowersTheFloor) {
    const auto floor =
        server::BalanceFloor::ofAvatar({{u"debitTokens"_s, 5}, {u"debitMoney"_s, u"lots"_s}, {u"debitGems"_s, 9}});
    EXPECT_DOUBLE_EQ(floor.tokens, -5);
    EXPECT_DOUBLE_EQ(floor.money, 0);
    EXPECT_DOUBLE_EQ(floor.gems, 0);
}

}  // namespace
