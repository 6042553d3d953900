/*
 * Checks how pending movements and sessions turn into changes of an avatar's balance, and that
 * repeating the work does not pay or charge twice. Some tests call the settling and charging
 * functions directly on a path, some run a whole pass through the reactions, and others start them
 * following changes and turn the event loop until the result shows. Balances start from the
 * fixture's 10 tokens and 4 gems. For a movement, "doneAt" tells pending from dealt with and
 * "success" tells whether it was applied; for a session, "paid" plays the part of the first.
 */
#include "app/model/activity_reward.h"
#include "server/reactions/session_charge.h"
#include "server/reactions/transaction_settlement.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

using SettlementTest = reactions_test::ReactionsFixture;

TEST_F(SettlementTest, APendingMovementIsAppliedOnceAndMarkedDone) {
    startReactions();
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-to-gems"_s, 6));
    // The rate is stated so that the result can be worked out: 6 tokens at 3 a gem make 2 gems,
    // leaving 10 - 6 = 4 tokens and 4 + 2 = 6 gems.
    put(u"accounts/fam"_s, {{u"name"_s, u"Family"_s},
                            {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 3}, {u"gemsIntoOneMoney"_s, 10}}}});

    auto settled = run(server::settleTransaction(db(), u"accounts/fam/transactions/t1"_s));
    ASSERT_TRUE(settled);
    EXPECT_TRUE(*settled);
    EXPECT_DOUBLE_EQ(tokensOf(), 4);
    EXPECT_DOUBLE_EQ(gemsOf(), 6);
    const ValueMap done = get(u"accounts/fam/transactions/t1"_s);
    // settleTransaction is handed no clock, yet the stamp equals the fixture's time, which the
    // back end was built on.
    EXPECT_EQ(done.value(u"doneAt").asTimestamp()->toDateTime(), clock.now());
    EXPECT_EQ(done.value(u"success"), Value(true));
    EXPECT_EQ(done.value(u"concreteTypes"), Value(ValueList{Value(u"TOKENS"_s), Value(u"GEMS"_s)}));
    // The result holds the signed change, 2 gems gained and 6 tokens lost, and not the new
    // balance.
    EXPECT_EQ(ActivityReward::fromJson(*done.value(u"resultPoints").asMap()), ActivityReward(0, 2, 0, -6));

    auto again = run(server::settleTransaction(db(), u"accounts/fam/transactions/t1"_s));
    ASSERT_TRUE(again);
    // A movement already done is no error; false says there was nothing to do.
    EXPECT_FALSE(*again);
    EXPECT_DOUBLE_EQ(tokensOf(), 4);
}

TEST_F(SettlementTest, WhatCannotBeAppliedIsMarkedFailedAndLeavesTheBalance) {
    startReactions();
    put(u"accounts/fam/transactions/unknown"_s, movement(u"tokens-to-diamonds"_s, 5));
    ValueMap orphan = movement(u"tokens-add"_s, 5);
    // No document exists for this avatar, so there is no balance to apply the movement to.
    orphan.insert(u"avatarId"_s, u"gone"_s);
    put(u"accounts/fam/transactions/orphan"_s, orphan);
    // Has neither an avatar nor an amount, but its null "doneAt" still makes it pending.
    put(u"accounts/fam/transactions/broken"_s, {{u"action"_s, u"tokens-add"_s}, {u"doneAt"_s, Value()}});

    for (const QString& id : {u"unknown"_s, u"orphan"_s, u"broken"_s}) {
        auto settled = run(server::settleTransaction(db(), u"accounts/fam/transactions/"_s + id));
        ASSERT_TRUE(settled) << id.toStdString();
        // True means the movement was dealt with, not that it was applied; "success" carries that.
        // With "doneAt" set, a bad movement does not come up again on later passes.
        EXPECT_TRUE(*settled);
        const ValueMap done = get(u"accounts/fam/transactions/"_s + id);
        EXPECT_EQ(done.value(u"success"), Value(false)) << id.toStdString();
        EXPECT_TRUE(done.value(u"doneAt").isTimestamp());
        // The reason for the failure is kept as text on the movement.
        EXPECT_FALSE(done.value(u"result").asText()->isEmpty());
    }
    EXPECT_DOUBLE_EQ(tokensOf(), 10);
}

TEST_F(SettlementTest, StandingOrdersAndOtherPathsAreLeftAlone) {
    startReactions();
    ValueMap standing = movement(u"tokens-add"_s, 5);
    // A non-empty list is enough to make this a standing order, even though its one calendar holds
    // nothing but an id.
    standing.insert(u"recurringCalendars"_s, ValueList{Value(ValueMap{{u"id"_s, u"c1"_s}})});
    put(u"accounts/fam/transactions/standing"_s, standing);
    auto settled = run(server::settleTransaction(db(), u"accounts/fam/transactions/standing"_s));
    ASSERT_TRUE(settled);
    // An order gives false and stays pending, while a path that is no transaction, below, gives an
    // error.
    EXPECT_FALSE(*settled);
    EXPECT_TRUE(get(u"accounts/fam/transactions/standing"_s).value(u"doneAt").isNull());

    auto outside = run(server::settleTransaction(db(), u"accounts/fam/avatars/av1"_s));
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().code, u"invalid-argument"_s);
    EXPECT_DOUBLE_EQ(tokensOf(), 10);
}

TEST_F(SettlementTest, AWrittenMovementIsSettledFromTheEventLoop) {
    startReactions(/*follow=*/true);
    put(u"accounts/fam/transactions/t1"_s, movement(u"gems-add"_s, 0, 3));
    // Not inside the writer's call: the write returns with the movement still pending.
    EXPECT_TRUE(get(u"accounts/fam/transactions/t1"_s).value(u"doneAt").isNull());
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return gemsOf() == 7; }));
    // Whatever is still queued gets to run before the balance is read again, so a second payment
    // of the same movement would show.
    testing_support::drainEvents();
    EXPECT_DOUBLE_EQ(gemsOf(), 7);
    EXPECT_EQ(reactions->running(), 0);
}

// The paths mix two avatars, an unknown action, a repeated path and a document that does not
// exist. Expected for av1 is 10 + 5 - 1 = 14, and for av2 1 + 2 = 3.
TEST_F(SettlementTest, MovementsSettledTogetherEachCountOnce) {
    startReactions();
    put(u"accounts/fam/avatars/av2"_s, {{u"name"_s, u"Bo"_s}, {u"pointsObj"_s, ActivityReward(0, 0, 0, 1).forRequest()}});
    ValueMap forBo = movement(u"tokens-add"_s, 2);
    forBo.insert(u"avatarId"_s, u"av2"_s);
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-add"_s, 5));
    put(u"accounts/fam/transactions/t2"_s, movement(u"tokens-remove"_s, 1));
    put(u"accounts/fam/transactions/t3"_s, forBo);
    put(u"accounts/fam/transactions/t4"_s, movement(u"no-such-kind"_s, 100));
    const QStringList paths{u"accounts/fam/transactions/t1"_s, u"accounts/fam/transactions/t2"_s,
                            u"accounts/fam/transactions/t3"_s, u"accounts/fam/transactions/t4"_s,
                            u"accounts/fam/transactions/t1"_s, u"accounts/fam/transactions/missing"_s};

    auto settled = run(server::settleTransactions(db(), paths));
    ASSERT_TRUE(settled) << settled.error().message.toStdString();
    // t1 to t4 count once each. The repeated t1 and the missing document add nothing, while the
    // failed t4 does count.
    EXPECT_EQ(*settled, 4);
    EXPECT_DOUBLE_EQ(tokensOf(), 14);
    EXPECT_DOUBLE_EQ(tokensOf(u"av2"_s), 3);
    EXPECT_EQ(get(u"accounts/fam/transactions/t4"_s).value(u"success"), Value(false));
    // Settling must not create the document it failed to find.
    EXPECT_FALSE(exists(u"accounts/fam/transactions/missing"_s));

    auto again = run(server::settleTransactions(db(), paths));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0);
    EXPECT_DOUBLE_EQ(tokensOf(), 14);

    // One family's movements at a time.
    auto mixed = run(server::settleTransactions(db(), {u"accounts/fam/transactions/t1"_s,
                                                        u"accounts/other/transactions/t1"_s}));
    // The paths name two accounts, so the call as a whole is refused.
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().code, u"invalid-argument"_s);
}

// A movement that cannot be settled (here one filed under an avatar, where no
// settlement looks) is logged and left; its family's other movements are settled, both
// as they are written and by the pass.
TEST_F(SettlementTest, OneMovementThatCannotBeSettledHoldsUpNoOther) {
    // This collection is also called "transactions", so a query over that collection group returns
    // the document beside the family's own. Its 100 tokens would stand out in the balance if it
    // were ever paid.
    put(u"accounts/fam/avatars/av1/transactions/odd"_s, movement(u"tokens-add"_s, 100));
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-add"_s, 5));
    startReactions();
    auto settled = run(reactions->settlePendingMovements());
    ASSERT_TRUE(settled) << settled.error().message.toStdString();
    // The stray movement is neither counted nor turned into an error of the whole pass.
    EXPECT_EQ(*settled, 1);
    EXPECT_DOUBLE_EQ(tokensOf(), 15);

    // With the reactions gone, t2 is written while nobody listens, so the new ones have to find it
    // among what is already stored. The balance then goes from 15 to 16.
    reactions.reset();
    put(u"accounts/fam/transactions/t2"_s, movement(u"tokens-add"_s, 1));
    startReactions(/*follow=*/true);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tokensOf() == 16; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    EXPECT_TRUE(get(u"accounts/fam/avatars/av1/transactions/odd"_s).value(u"doneAt").isNull());
}

TEST_F(SettlementTest, ABacklogLongerThanOneSettlementIsSettledInTurns) {
    // Two full settlements and 50 more, so at least three turns are needed.
    const int backlog = 2 * server::kMaxMovementsPerSettlement + 50;
    // One batch takes at most kMaxWrites writes, so the backlog is written in slices; std::min
    // cuts the last one to what remains.
    for (int start = 0; start < backlog; start += platform::firestore::WriteBatch::kMaxWrites) {
        auto batch = db().batch();
        for (int i = start; i < std::min(backlog, start + platform::firestore::WriteBatch::kMaxWrites); ++i)
            batch.set(db().doc(u"accounts/fam/transactions/m%1"_s.arg(i)), movement(u"tokens-add"_s, 1));
        ASSERT_TRUE(run(batch.commit()));
    }
    startReactions(/*follow=*/true);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tokensOf() == 10 + backlog; }));
    // The balance can reach its total while a pass is still finishing, so the wait goes on until
    // nothing runs.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    // Matches movements whose "doneAt" is null, which is how movement() writes them.
    auto pending = run(db().collection(u"accounts/fam/transactions"_s).where(u"doneAt"_s, u"==", Value()).get());
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->isEmpty());
}

// The first charge takes 2.5 and leaves 7.5. After the edit to 4 only the missing 1.5 is taken,
// leaving 6; charging the full cost again would leave 3.5.
TEST_F(SettlementTest, AFinishedSessionIsChargedAndAnEditChargesOnlyTheDifference) {
    startReactions();
    const QString path = u"accounts/fam/sessions/s1"_s;
    put(path, session(clock.now().addSecs(-7200), /*finished=*/true, 2.5));

    auto charged = run(server::chargeSession(db(), path));
    ASSERT_TRUE(charged);
    EXPECT_TRUE(*charged);
    EXPECT_DOUBLE_EQ(tokensOf(), 7.5);
    EXPECT_EQ(get(path).value(u"paid"), Value(true));
    // The ledger entry's id is derived from the session's, here "session-s1", so an edited session
    // leads back to the same entry.
    const ValueMap ledger = get(u"accounts/fam/transactions/"_s + server::sessionChargeId(u"s1"_s));
    EXPECT_EQ(ledger.value(u"action"), Value(u"session-for-tokens"_s));
    EXPECT_EQ(ledger.value(u"linkedSessionId"), Value(u"s1"_s));
    EXPECT_TRUE(ledger.value(u"doneAt").isTimestamp());

    // A parent's edit computes the cost again and writes "paid" false.
    put(path, session(clock.now().addSecs(-7200), true, 4));
    charged = run(server::chargeSession(db(), path));
    ASSERT_TRUE(charged);
    EXPECT_DOUBLE_EQ(tokensOf(), 6);
    // The entry now holds the whole cost of 4 and not the 1.5 just taken, so it is the total that
    // the next difference is measured from.
    EXPECT_EQ(ActivityReward::fromJson(*get(u"accounts/fam/transactions/session-s1"_s).value(u"given").asMap()).tokens,
              4);

    charged = run(server::chargeSession(db(), path));
    ASSERT_TRUE(charged);
    // The charge has set "paid" again, so there is nothing left to take.
    EXPECT_FALSE(*charged);
    EXPECT_DOUBLE_EQ(tokensOf(), 6);
}

TEST_F(SettlementTest, ARunningOrUnchargedSessionIsNotCharged) {
    startReactions();
    put(u"accounts/fam/sessions/live"_s, session(clock.now(), /*finished=*/false, 2));
    // Finished, but without a "paid" field and with a cost of 0: a session that asks for no
    // charge.
    put(u"accounts/fam/sessions/free"_s, session(clock.now(), true, 0, std::nullopt));
    for (const QString& id : {u"live"_s, u"free"_s}) {
        auto charged = run(server::chargeSession(db(), u"accounts/fam/sessions/"_s + id));
        ASSERT_TRUE(charged);
        EXPECT_FALSE(*charged) << id.toStdString();
    }
    EXPECT_DOUBLE_EQ(tokensOf(), 10);
    // A running session keeps "paid" false, so it can still be charged once it ends.
    EXPECT_EQ(get(u"accounts/fam/sessions/live"_s).value(u"paid"), Value(false));
}

// Neither session is finished, so age alone decides. One began five hours ago and was last updated
// four hours ago; the other began 48 hours ago and was last updated 47 hours ago. Only the second
// is charged: 10 - 2 = 8.
TEST_F(SettlementTest, ASessionAbandonedForADayIsChargedByThePass) {
    startReactions();
    put(u"accounts/fam/sessions/recent"_s, session(clock.now().addSecs(-5 * 3600), false, 1));
    put(u"accounts/fam/sessions/abandoned"_s, session(clock.now().addDays(-2), false, 2));
    auto charged = run(reactions->chargeEndedSessions(clock.now()));
    ASSERT_TRUE(charged);
    EXPECT_EQ(*charged, 1);
    EXPECT_DOUBLE_EQ(tokensOf(), 8);
    EXPECT_EQ(get(u"accounts/fam/sessions/abandoned"_s).value(u"paid"), Value(true));
    EXPECT_EQ(get(u"accounts/fam/sessions/recent"_s).value(u"paid"), Value(false));
}

TEST_F(SettlementTest, ASessionEndingIsChargedFromTheEventLoop) {
    startReactions(/*follow=*/true);
    const QString path = u"accounts/fam/sessions/s1"_s;
    put(path, session(clock.now(), false, 1));
    // Lets the reactions see the session while it still runs, so that the check below shows they
    // left it alone.
    testing_support::drainEvents();
    EXPECT_DOUBLE_EQ(tokensOf(), 10);
    put(path, session(clock.now(), true, 1.5));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return get(path).value(u"paid") == Value(true); }));
    // Read as soon as "paid" turns true, so this relies on the balance changing together with that
    // field.
    EXPECT_DOUBLE_EQ(tokensOf(), 8.5);
}

}  // namespace
