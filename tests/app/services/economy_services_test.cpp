/*
 * Drives the economy services of a family over a store with one account and one child: movements
 * of gems and tokens, goals, rewards, summaries and activity lists. Tests put documents straight
 * into the store, call a service and read the documents back, waiting with run or
 * processEventsUntil for results and with drainEvents before concluding that nothing more
 * happened. The services find their family through the account id in the global holder. A
 * redemption ties together the goal's remaining count, a pending gem movement and an unlocked goal
 * whose status changes step by step.
 */
#include "app/extensions/custom_date_range.h"
#include "app/model/transaction.h"
#include "app/services/activity_service.h"
#include "app/services/activity_template_service.h"
#include "app/services/bonus_service.h"
#include "app/services/daily_summary_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/goal_service.h"
#include "app/services/reward_service.h"
#include "app/services/transaction_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "platform/firestore/firestore.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QMutex>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::drainEvents;
using testing_support::processEventsUntil;
using testing_support::run;
namespace fr = family_records;

namespace {

// The day's figures stay almost empty and only the date varies, because the table test needs
// nothing but the order of the documents.
ValueMap economySummary(const Timestamp& date) {
    return ValueMap{{u"linkedSmartIds"_s, Value(ValueList{Value(u"avat_kid"_s)})},
                    {u"avatarMap"_s, Value(ValueMap{{u"kid"_s, Value(u"Kid"_s)}})},
                    {u"deviceMap"_s, Value(ValueMap{})},
                    {u"profileMap"_s, Value(ValueMap{})},
                    {u"date"_s, Value(date)},
                    {u"countOfSessions"_s, Value(1)},
                    {u"earned"_s, Value(ValueMap{})},
                    {u"spent"_s, Value(ValueMap{})},
                    {u"start"_s, Value(ValueMap{})},
                    {u"spentSeconds"_s, Value(0)},
                    {u"secondsOnPoints"_s, Value(0)},
                    {u"activities"_s, Value(ValueMap{{u"completed"_s, Value(ValueList{})}, {u"created"_s, Value(0)}})}};
}

// One family ("a") with the child "kid", over the services of the container.
class EconomyServicesTest : public ::testing::Test {
protected:
    EconomyServicesTest() : world_(false) {}

    // The account and the child are stored before the account id is published, so nothing that
    // reacts to the selection meets a family without its documents.
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        ASSERT_TRUE(world_.put(u"accounts/a"_s, {{u"name"_s, Value(u"Family"_s)}}));
        ASSERT_TRUE(world_.put(u"accounts/a/avatars/kid"_s, fr::avatar(u"Kid"_s, u"u1"_s, UserType::CHILD)));
        // The redemption tests calculate with this balance: 40 gems pay for one goal of 30, not
        // for two.
        setGems(40);
        world_.holder().accountId.add(u"a"_s);
    }

    // Gems are the second amount of ActivityReward; the other three stay zero.
    void setGems(double gems) {
        ASSERT_TRUE(
            world_.put(u"accounts/a/avatars/kid"_s,
                       {{u"name"_s, Value(u"Kid"_s)}, {u"pointsObj"_s, ActivityReward(0, gems, 0, 0).forRequest()}}));
    }

    GlobalsProvider& c() { return world_.container(); }

    // A failed read counts as an empty collection, so the waiting conditions can compare sizes
    // without handling errors.
    std::vector<platform::firestore::DocumentSnapshot> docs(const QString& collection) {
        auto read = run(world_.store().collection(u"accounts/a/"_s + collection).get());
        return read ? read->docs() : std::vector<platform::firestore::DocumentSnapshot>{};
    }
    // Gives an empty map both for a missing document and for a failed read, so isEmpty() serves as
    // the check for absence.
    ValueMap doc(const QString& path) {
        auto read = run(world_.store().doc(path).get());
        return read && read->exists() ? read->data() : ValueMap{};
    }

    // Builds a pending movement, as doneAt is left unset. minute shifts createdAt against the test
    // clock, so movements made in one loop get distinct times in a known order.
    Transaction movement(const QString& id, const QString& action, double gems, qint64 minute = 0) {
        Transaction t;
        t.id = id;
        t.accountId = u"a"_s;
        t.action = action;
        t.avatarId = u"kid"_s;
        t.avatarMap = ValueMap{{u"kid"_s, Value(QString())}};
        t.createdAt = Timestamp::fromDateTime(world_.clock().now().addSecs(60 * minute));
        t.given = ActivityReward(0, gems, 0, 0);
        return t;
    }

    testing_support::FamilyHubWorld world_;
};

// --- movements -------------------------------------------------------------------------

TEST_F(EconomyServicesTest, AMovementIsCreatedOnceAndASettledOneIsNeverWrittenAgain) {
    auto& transactions = c().transactionService();
    // Passed without an id, this one is stored under an id of its own. The three calls therefore
    // leave two documents: this one and fixed.
    transactions.add(movement(QString(), u"gems-add"_s, 1));
    transactions.add(movement(u"fixed"_s, u"gems-add"_s, 2));
    transactions.add(movement(u"fixed"_s, u"gems-add"_s, 3));  // a retry: the first stays
    ASSERT_TRUE(processEventsUntil([&] { return docs(u"transactions"_s).size() == 2; }));
    // The wait ends as soon as two documents exist. Draining the queue gives an unwanted third one
    // the chance to appear before the count is taken again.
    drainEvents();
    EXPECT_EQ(docs(u"transactions"_s).size(), 2u);
    // The amount tells the attempts apart: 2 comes from the first, while 3 would mean that the
    // retry had overwritten it.
    EXPECT_EQ(ActivityReward::fromJson(*doc(u"accounts/a/transactions/fixed"_s).value(u"given").asMap()).gems, 2);

    // Settled by the back end: neither add nor update turns it pending again.
    ASSERT_TRUE(run(world_.store()
                        .doc(u"accounts/a/transactions/fixed"_s)
                        .update(ValueMap{{u"doneAt"_s, Value(Timestamp::fromDateTime(world_.clock().now()))}})));
    transactions.add(movement(u"fixed"_s, u"gems-add"_s, 2));
    // The movement passed in has no doneAt and carries 5 gems, so the two checks below look for
    // both ways in which it could have altered the settled record.
    transactions.update(movement(u"fixed"_s, u"gems-add"_s, 5));
    drainEvents();
    EXPECT_FALSE(doc(u"accounts/a/transactions/fixed"_s).value(u"doneAt").isNull());
    EXPECT_EQ(ActivityReward::fromJson(*doc(u"accounts/a/transactions/fixed"_s).value(u"given").asMap()).gems, 2);
}

// However many are pending, every one counts: a balance adds them all.
TEST_F(EconomyServicesTest, TheUnprocessedListHoldsEveryPendingOneOffMovement) {
    // One batch stores all 152 documents before the listener starts, so its first list can already
    // be complete.
    auto batch = world_.store().batch();
    for (int i = 0; i < 150; ++i)
        batch.set(world_.store().doc(u"accounts/a/transactions/p%1"_s.arg(i)),
                  fr::transaction(u"kid"_s, u"gems-add"_s, ActivityReward(0, 1, 0, 0)));
    // A decoy that is settled: its time in doneAt has to keep it out of the list.
    batch.set(world_.store().doc(u"accounts/a/transactions/done"_s),
              fr::transaction(u"kid"_s, u"gems-add"_s, ActivityReward(0, 1, 0, 0), Timestamp{1, 0}));
    // The second decoy is pending like the others but has a calendar, which makes it a standing
    // order and not a one-off movement. Of 152 documents, 150 remain.
    ValueMap order = fr::transaction(u"kid"_s, u"gems-add"_s, ActivityReward(0, 1, 0, 0));
    order.insert(u"recurringCalendars"_s, Value(ValueList{Value(ValueMap{{u"recurrenceType"_s, Value(u"DAILY"_s)}})}));
    batch.set(world_.store().doc(u"accounts/a/transactions/order"_s), order);
    ASSERT_TRUE(run(batch.commit()));

    std::optional<std::vector<Transaction>> pending;
    // The callback may be given no list. pending then stays unset and the wait below goes on.
    auto listening = c().transactionService().unprocessedTransactions([&](const auto& records) {
        if (records) pending = *records;
    });
    ASSERT_TRUE(listening);
    ASSERT_TRUE(processEventsUntil([&] { return pending.has_value(); }));
    EXPECT_EQ(pending->size(), 150u);
    // The size alone would not notice a decoy standing in for a real movement, so each record is
    // checked for both exclusions.
    for (const Transaction& t : *pending) {
        EXPECT_FALSE(t.doneAt);
        EXPECT_NE(t.id, u"order"_s);
    }
}

TEST_F(EconomyServicesTest, TheTableListsTheNewestMovementsOfTheAskedKinds) {
    auto batch = world_.store().batch();
    for (int i = 0; i < 6; ++i) {
        // Odd numbers become gem movements and even ones token movements, each a minute later than
        // the one before, which makes m5 the newest.
        Transaction t = movement(u"m%1"_s.arg(i), i % 2 ? u"gems-add"_s : u"tokens-add"_s, 1, i);
        ValueMap data = t.forRequest();
        // The kind is stored alongside the action and alternates with it, so a filter for GEMS has
        // three of the six rows to find.
        data.insert(u"concreteTypes"_s, Value(ValueList{Value(i % 2 ? u"GEMS"_s : u"TOKENS"_s)}));
        batch.set(world_.store().doc(u"accounts/a/transactions/"_s + t.id), data);
    }
    ASSERT_TRUE(run(batch.commit()));
    CustomDateRange range;
    // Opens a separate listener for each question and waits for its first list. If none arrives,
    // the expectation fails and an empty list is returned, so the caller's comparison fails too
    // instead of reading an unset value.
    const auto idsOf = [&](std::vector<ConcreteType> types, qint64 limit) {
        std::optional<QStringList> ids;
        auto listening =
            c().transactionService().transactionTableStream(u"kid"_s, range, types, limit, [&](const auto& records) {
                if (!records) return;
                QStringList found;
                for (const auto& t : *records) found.append(t.id);
                ids = found;
            });
        EXPECT_TRUE(processEventsUntil([&] { return ids.has_value(); }));
        return ids.value_or(QStringList{});
    };
    // An empty list of kinds means no filter by kind, so the limit of 3 alone cuts the six rows.
    // In the next call the limit of 10 is out of reach and the kind alone decides.
    EXPECT_EQ(idsOf({}, 3), (QStringList{u"m5"_s, u"m4"_s, u"m3"_s}));
    EXPECT_EQ(idsOf({ConcreteType::GEMS}, 10), (QStringList{u"m5"_s, u"m3"_s, u"m1"_s}));
}

TEST_F(EconomyServicesTest, TheRecurringTableListsTheNewestStandingOrders) {
    // The calendars sort the other way round from the dates the orders were made.
    auto batch = world_.store().batch();
    // Ascending by calendar the orders run o0, o1, o2. With the limit of 2, a list cut in that
    // order would hold o0 and o1, whereas the newest two are o2 and o1.
    const QStringList kinds{u"DAILY"_s, u"MONTHLY"_s, u"WEEKLY"_s};
    for (int i = 0; i < 3; ++i) {
        ValueMap data = movement(u"o%1"_s.arg(i), u"tokens-add"_s, 1, i).forRequest();
        data.insert(u"recurringCalendars"_s, Value(ValueList{Value(ValueMap{{u"recurrenceType"_s, Value(kinds[i])}})}));
        batch.set(world_.store().doc(u"accounts/a/transactions/o%1"_s.arg(i)), data);
    }
    // Nine minutes in, this is the newest movement of all. It has no calendar, so it would head
    // the list if one-off movements were let in.
    batch.set(world_.store().doc(u"accounts/a/transactions/once"_s),
              movement(u"once"_s, u"tokens-add"_s, 1, 9).forRequest());
    ASSERT_TRUE(run(batch.commit()));
    std::optional<QStringList> ids;
    auto listening =
        c().transactionService().transactionRecurrentTableStream(u"kid"_s, {}, 2, [&](const auto& records) {
            if (!records) return;
            QStringList found;
            for (const auto& t : *records) found.append(t.id);
            ids = found;
        });
    ASSERT_TRUE(listening);
    ASSERT_TRUE(processEventsUntil([&] { return ids.has_value(); }));
    EXPECT_EQ(*ids, (QStringList{u"o2"_s, u"o1"_s}));
}

// --- goals -------------------------------------------------------------------------------

class GoalRedemptionTest : public EconomyServicesTest {
protected:
    // The base set-up has to run first, since it creates the account under which the goal is
    // stored. Two redemptions are allowed, so one unlock leaves a count that a repeated request
    // could still lower.
    void SetUp() override {
        EconomyServicesTest::SetUp();
        goal_.id = u"bike"_s;
        goal_.name = u"Bike"_s;
        goal_.cost = 30;
        goal_.maxRedemptions = 2;
        ASSERT_TRUE(world_.put(u"accounts/a/goals/bike"_s, goal_.forRequest()));
    }
    // A count that is absent or not an integer gives -1, which cannot be mistaken for a goal that
    // is used up at 0.
    qint64 redemptionsLeft() {
        return doc(u"accounts/a/goals/bike"_s).value(u"maxRedemptions").asInteger().value_or(-1);
    }
    QString statusOf(const QString& id) {
        return doc(u"accounts/a/unlocked_goals/"_s + id).value(u"status").toString();
    }

    Goal goal_;
};

TEST_F(GoalRedemptionTest, UnlockingTakesTheGemsOnceForOneRequestAndRefusesWhatTheChildCannotPay) {
    auto& goals = c().unlockedGoalService();
    // unlockGoal returns the reason for a refusal, so having no value is the success case. The
    // request id becomes the id of both the movement and the unlocked goal, so a repeat meets the
    // documents of the first attempt.
    EXPECT_FALSE(run(goals.unlockGoal(goal_, u"kid"_s, u"req-1"_s)));
    EXPECT_FALSE(run(goals.unlockGoal(goal_, u"kid"_s, u"req-1"_s)));  // a double click
    // Two calls with one request id count as one redemption: 2 goes down to 1, not to 0.
    EXPECT_EQ(redemptionsLeft(), 1);
    ASSERT_EQ(docs(u"transactions"_s).size(), 1u);
    const ValueMap taken = doc(u"accounts/a/transactions/req-1"_s);
    EXPECT_EQ(taken.value(u"action"), Value(u"gems-remove"_s));
    // The movement is only pending at this point; the gems are spoken for although the stored
    // balance has not changed.
    EXPECT_TRUE(taken.value(u"doneAt").isNull());
    EXPECT_EQ(ActivityReward::fromJson(*taken.value(u"given").asMap()).gems, 30);
    EXPECT_EQ(statusOf(u"req-1"_s), u"waiting_approval"_s);
    EXPECT_EQ(doc(u"accounts/a/unlocked_goals/req-1"_s).value(u"transactionId"), Value(u"req-1"_s));

    // 40 gems stored, 30 of them pending out: a second one is refused, with the reason.
    const auto refused = run(goals.unlockGoal(goal_, u"kid"_s, u"req-2"_s));
    // Counting the pending movement, 40 - 30 leaves 10 gems, less than the cost of 30. The stored
    // 40 alone would still look sufficient.
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, LocKey(u"transaction_pages"_s, u"not_enough_gems"_s).text());
    EXPECT_EQ(redemptionsLeft(), 1);
    EXPECT_EQ(docs(u"transactions"_s).size(), 1u);

    // Enough gems but no redemption left.
    setGems(100);
    // 100 gems less the 30 pending leave 70, enough for the cost of 30, so the refusal has to come
    // from the count of 0.
    ASSERT_TRUE(world_.put(u"accounts/a/goals/bike"_s, goal_.copyWith({.maxRedemptions = 0})->forRequest()));
    const auto noneLeft = run(goals.unlockGoal(goal_, u"kid"_s, u"req-3"_s));
    ASSERT_TRUE(noneLeft);
    EXPECT_EQ(*noneLeft, LocKey(u"transaction_pages"_s, u"goal_none_left"_s).text());
}

TEST_F(GoalRedemptionTest, TwoGoalsUnlockedAtOnceDoNotSpendTheSameGems) {
    // The second goal has its own document and its own redemption count, so the child's gems are
    // what the two unlocks compete for.
    Goal kite = goal_;
    kite.id = u"kite"_s;
    kite.name = u"Kite"_s;
    ASSERT_TRUE(world_.put(u"accounts/a/goals/kite"_s, kite.forRequest()));
    auto& goals = c().unlockedGoalService();
    // Both start before either commits; 40 gems pay for one goal of 30.
    auto bike = goals.unlockGoal(goal_, u"kid"_s, u"req-bike"_s);
    auto kiteUnlock = goals.unlockGoal(kite, u"kid"_s, u"req-kite"_s);
    // Both unlocks are already under way, so awaiting them one after the other does not put them
    // in sequence. The tasks are passed by value and nothing is captured, which keeps them in the
    // coroutine's own frame while it is suspended.
    const auto both =
        [](QCoro::Task<std::optional<QString>> first,
           QCoro::Task<std::optional<QString>> second) -> QCoro::Task<std::vector<std::optional<QString>>> {
        auto a = co_await std::move(first);
        auto b = co_await std::move(second);
        co_return std::vector<std::optional<QString>>{a, b};
    };
    const auto outcomes = run(both(std::move(bike), std::move(kiteUnlock)));
    ASSERT_EQ(outcomes.size(), 2u);
    // Comparing the two outcomes for inequality leaves open which goal wins, as the order of the
    // commits is not fixed.
    EXPECT_NE(outcomes[0].has_value(), outcomes[1].has_value());  // exactly one refused
    for (const auto& refusal : outcomes) {
        if (refusal) {
            EXPECT_EQ(*refusal, LocKey(u"transaction_pages"_s, u"not_enough_gems"_s).text());
        }
    }
    // One movement and one unlocked goal for two requests show that the refused one left neither
    // behind.
    EXPECT_EQ(docs(u"transactions"_s).size(), 1u);
    EXPECT_EQ(docs(u"unlocked_goals"_s).size(), 1u);
}

TEST_F(GoalRedemptionTest, EachStepRunsOnlyFromItsStatesAndARejectionRefundsOnce) {
    auto& goals = c().unlockedGoalService();
    // The record starts at waiting_approval and is then approved, provided, taken back and
    // rejected. Calls that do not fit the current state are mixed in and must return false. For
    // these steps true means that the step was taken, the reverse of unlockGoal, where a value
    // means refusal.
    ASSERT_FALSE(run(goals.unlockGoal(goal_, u"kid"_s, u"r"_s)));
    EXPECT_FALSE(run(goals.provideUnlockedGoal(u"r"_s)));  // not approved yet
    EXPECT_FALSE(run(goals.undoProvidedGoal(u"r"_s)));
    EXPECT_TRUE(run(goals.approveUnlockedGoal(u"r"_s)));
    EXPECT_FALSE(run(goals.approveUnlockedGoal(u"r"_s)));
    // Sets the approval a minute apart from the later steps. Without it, an undo that stamped
    // approvedAt anew could produce the same time and pass the comparison below.
    world_.clock().advance(std::chrono::minutes(1));
    EXPECT_TRUE(run(goals.provideUnlockedGoal(u"r"_s)));
    ValueMap record = doc(u"accounts/a/unlocked_goals/r"_s);
    EXPECT_EQ(record.value(u"status"), Value(u"received"_s));
    const Value approvedAt = record.value(u"approvedAt");
    EXPECT_TRUE(approvedAt.isTimestamp());
    EXPECT_TRUE(record.value(u"receivedAt").isTimestamp());
    EXPECT_FALSE(run(goals.rejectUnlockedGoal(u"r"_s, u"dad"_s)));  // handed over: not rejected
    EXPECT_TRUE(run(goals.undoProvidedGoal(u"r"_s)));
    record = doc(u"accounts/a/unlocked_goals/r"_s);
    // Undoing goes back one step only: the receipt time is cleared, while the approval and its
    // time stay.
    EXPECT_EQ(record.value(u"status"), Value(u"approved_not_received"_s));
    EXPECT_TRUE(record.value(u"receivedAt").isNull());
    EXPECT_EQ(record.value(u"approvedAt"), approvedAt);

    EXPECT_TRUE(run(goals.rejectUnlockedGoal(u"r"_s, u"dad"_s)));
    EXPECT_FALSE(run(goals.rejectUnlockedGoal(u"r"_s, u"dad"_s)));  // a second rejection refunds nothing
    record = doc(u"accounts/a/unlocked_goals/r"_s);
    EXPECT_EQ(record.value(u"status"), Value(u"rejected"_s));
    EXPECT_TRUE(record.value(u"rejectedAt").isTimestamp());
    EXPECT_TRUE(record.value(u"approvedAt").isNull());
    // The refund's document id is derived from the id of the unlocked goal, so it can be looked up
    // here without searching.
    const ValueMap refund = doc(u"accounts/a/transactions/"_s + UnlockedGoalService::refundId(u"r"_s));
    EXPECT_EQ(refund.value(u"action"), Value(u"gems-add"_s));
    EXPECT_EQ(refund.value(u"createdByAvatarId"), Value(u"dad"_s));
    EXPECT_EQ(ActivityReward::fromJson(*refund.value(u"given").asMap()).gems, 30);
    // The two movements are the 30 gems taken by the unlock and the single refund; a refund from
    // the second rejection would make three.
    EXPECT_EQ(docs(u"transactions"_s).size(), 2u);
    EXPECT_FALSE(run(goals.rejectUnlockedGoal(u"missing"_s, u"dad"_s)));
}

// The parent's editor holds the goal as it read it while the child redeems it; saving
// the editor's copy writes what the parent changed and keeps the redemption's count.
TEST_F(GoalRedemptionTest, AnEditorsSaveKeepsWhatARedemptionWroteMeanwhile) {
    // The editor's copy still says 2 redemptions while the unlock below takes the stored count to
    // 1.
    const Goal asRead = goal_;
    ASSERT_FALSE(run(c().unlockedGoalService().unlockGoal(goal_, u"kid"_s, u"req-1"_s)));
    ASSERT_EQ(redemptionsLeft(), 1);

    // The second argument is the goal as it was read, against which changes are judged. Name and
    // cost differ and are written; the count is 2 in both copies, so it is no change and the
    // stored 1 survives.
    c().goalService().update(*asRead.copyWith({.name = u"Blue bike"_s, .cost = 25}), asRead);
    ASSERT_TRUE(processEventsUntil([&] { return doc(u"accounts/a/goals/bike"_s).value(u"cost") == Value(25); }));
    EXPECT_EQ(doc(u"accounts/a/goals/bike"_s).value(u"name"), Value(u"Blue bike"_s));
    EXPECT_EQ(redemptionsLeft(), 1) << "the stale count undid the redemption";

    // A count the parent set is the parent's to set.
    const Goal reread = *Goal::fromDocumentSnapshot(u"bike"_s, doc(u"accounts/a/goals/bike"_s));
    // Now the count differs from the copy that was read, 5 against 1, so it is a change by the
    // parent and is written.
    c().goalService().update(*reread.copyWith({.maxRedemptions = 5}), reread);
    ASSERT_TRUE(processEventsUntil([&] { return redemptionsLeft() == 5; }));

    // Deleted while it was being edited: the save brings nothing back.
    ASSERT_TRUE(world_.remove(u"accounts/a/goals/bike"_s));
    c().goalService().update(*reread.copyWith({.name = u"Red bike"_s}), reread);
    // No event marks a save that does nothing, so the queue is emptied before the document is
    // checked.
    drainEvents();
    EXPECT_TRUE(doc(u"accounts/a/goals/bike"_s).isEmpty());
}

TEST_F(GoalRedemptionTest, AGoalWithoutIdIsWrittenAsANewGoal) {
    Goal fresh = goal_;
    // With no id there is no document to update, so the goal is added next to bike and the
    // collection grows to two.
    fresh.id.reset();
    c().goalService().update(fresh);
    ASSERT_TRUE(processEventsUntil([&] { return docs(u"goals"_s).size() == 2; }));
}

// --- without an account --------------------------------------------------------------------

TEST_F(EconomyServicesTest, WithoutAnAccountNothingIsListedAndNothingWritten) {
    // Replaces the account published in SetUp. The list methods below then have no subscription to
    // give, and their result tests false.
    world_.holder().accountId.add(std::nullopt);
    CustomDateRange range;
    const auto none = [](const auto&) {};
    EXPECT_FALSE(c().transactionService().unprocessedTransactions(none));
    EXPECT_FALSE(c().transactionService().transactionTableStream(std::nullopt, range, {}, 10, none));
    EXPECT_FALSE(c().transactionService().transactionRecurrentTableStream(std::nullopt, {}, 10, none));
    EXPECT_FALSE(c().bonusService().bonusesStream(none));
    EXPECT_FALSE(c().rewardService().rewardsStream(none));
    EXPECT_FALSE(c().goalService().goalsStream(none));
    EXPECT_FALSE(c().unlockedGoalService().unlockedGoalsStream(none));
    EXPECT_FALSE(c().activityTemplateService().activityTemplatesStream(none));
    EXPECT_FALSE(c().dailySummaryService().dailySummaryTableStream(range, 10, none));
    // These two are asked with isActive(), so here an inactive subscription is the sign that
    // nothing is being listened to.
    EXPECT_FALSE(c().activityService().completedActivitiesTableStream(std::nullopt, range, {}, none).isActive());
    EXPECT_FALSE(c().activityService().activitiesCreatedBy(u"kid"_s, range, none).isActive());
    // Tags are offered even without an account: these three come back.
    EXPECT_EQ(run(c().activityService().getSuggestionTags()), (QStringList{u"chore"_s, u"housework"_s, u"health"_s}));

    // These calls give the test no result to check, so the evidence is that the collections are
    // still empty once the queue has drained.
    c().transactionService().add(movement(u"t"_s, u"gems-add"_s, 1));
    c().bonusService().add(Bonus());
    c().rewardService().add(Reward());
    c().goalService().update(Goal());
    EXPECT_TRUE(run(c().unlockedGoalService().unlockGoal(Goal(), u"kid"_s, u"r"_s)));  // refused: no account
    EXPECT_FALSE(run(c().unlockedGoalService().rejectUnlockedGoal(u"r"_s, std::nullopt)));
    drainEvents();
    // docs reads under account a whatever the holder says, so a write that fell back on the
    // earlier account would be found.
    for (const QString& collection : {u"transactions"_s, u"bonuses"_s, u"rewards"_s, u"goals"_s, u"unlocked_goals"_s})
        EXPECT_TRUE(docs(collection).empty()) << collection.toStdString();
}

// --- indexes -------------------------------------------------------------------------------

QStringList& economyStoreLog() {
    static QStringList lines;
    return lines;
}
// Qt calls a message handler on whichever thread logs, so appending and the final reading both
// take this lock.
QMutex& economyStoreLogLock() {
    static QMutex lock;
    return lock;
}

// Each list that grows with the family's history is read through a declared index: the
// store reports any query that reads more rows than it returns.
TEST_F(EconomyServicesTest, EveryListThatGrowsWithHistoryIsServedByADeclaredIndex) {
    // The lines live in a static and would survive from an earlier run of this test in the same
    // process, so they are cleared before the handler is installed.
    economyStoreLog().clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        const QMutexLocker locked(&economyStoreLogLock());
        economyStoreLog().append(message);
    });
    CustomDateRange week;
    // A range of seven days up to the clock's now gives the queries dates to filter by as well,
    // which the declared indexes then have to cover.
    week.setTempStartDate(Timestamp::fromDateTime(world_.clock().now().addDays(-7)));
    week.setTempEndDate(Timestamp::fromDateTime(world_.clock().now()));
    week.onSaveFilter();
    int answered = 0;
    // Being generic, the one callback fits every list below, whatever its record type.
    const auto count = [&answered](const auto&) { ++answered; };
    // Holds the eight listeners until the end of the test, and its size gives the number of
    // answers to wait for.
    std::vector<std::optional<platform::Subscription>> lists;
    auto& transactions = c().transactionService();
    auto& activities = c().activityService();
    lists.push_back(transactions.unprocessedTransactions(count));
    lists.push_back(transactions.transactionTableStream(u"kid"_s, week, {ConcreteType::GEMS}, 10, count));
    lists.push_back(transactions.transactionTableStream(std::nullopt, week, {}, 10, count));
    lists.push_back(transactions.transactionRecurrentTableStream(u"kid"_s, {}, 10, count));
    lists.push_back(c().dailySummaryService().dailySummaryTableStream(week, 10, count));
    lists.push_back(activities.completedActivities(u"kid"_s, week, count));
    lists.push_back(activities.completedActivitiesTableStream(u"kid"_s, week, {}, count));
    lists.push_back(activities.activitiesCreatedBy(u"kid"_s, week, count));
    // The outcome is kept and asserted only after the earlier handler is back, because a failing
    // ASSERT leaves the test at once.
    const bool allAnswered = processEventsUntil([&] { return answered >= int(lists.size()); });
    // A redemption has to take pending movements into account, so one is run as well while
    // messages are still being collected. A cost of 1 is well within the child's 40 gems.
    Goal goal;
    goal.id = u"g"_s;
    goal.cost = 1;
    goal.maxRedemptions = 1;
    ASSERT_TRUE(world_.put(u"accounts/a/goals/g"_s, goal.forRequest()));
    EXPECT_FALSE(run(c().unlockedGoalService().unlockGoal(goal, u"kid"_s, u"r"_s)));
    drainEvents();
    qInstallMessageHandler(previous);
    ASSERT_TRUE(allAnswered);
    const QMutexLocker locked(&economyStoreLogLock());
    for (const QString& line : economyStoreLog())
        EXPECT_FALSE(line.contains(u"No declared index"_s)) << line.toStdString();
}

// --- summaries and rewards -------------------------------------------------------------------

TEST_F(EconomyServicesTest, TheSummaryTableGivesTheNewestDaysUpToTheLimit) {
    auto batch = world_.store().batch();
    // The dates are whole days counted in seconds, from day 100 to day 114. Padding the number to
    // two digits gives d00 to d14, so ids and dates sort alike.
    for (int day = 0; day < 15; ++day)
        batch.set(world_.store().doc(u"accounts/a/dailysummary/d%1"_s.arg(day, 2, 10, QChar(u'0'))),
                  economySummary(Timestamp{86'400 * (100 + day), 0}));
    ASSERT_TRUE(run(batch.commit()));
    std::optional<QStringList> ids;
    CustomDateRange range;
    auto listening = c().dailySummaryService().dailySummaryTableStream(range, 10, [&](const auto& records) {
        if (!records) return;
        QStringList found;
        for (const auto& s : *records) found.append(s.id);
        ids = found;
    });
    ASSERT_TRUE(processEventsUntil([&] { return ids.has_value(); }));
    // Of 15 days the limit keeps 10. Newest first, that is d14 down to d05, and d00 to d04 drop
    // out.
    ASSERT_EQ(ids->size(), 10);
    EXPECT_EQ(ids->front(), u"d14"_s);
    EXPECT_EQ(ids->back(), u"d05"_s);
}

TEST_F(EconomyServicesTest, AnAwaitedRewardWriteSaysWhetherTheDocumentExists) {
    Reward reward;
    reward.name = u"Big help"_s;
    reward.tokens = 5;
    // As with unlockGoal, no value means success and a text is the reason for failure.
    const std::optional<QString> stored = run(c().rewardService().setAndWait(u"r-1"_s, reward));
    EXPECT_FALSE(stored) << stored.value_or(QString()).toStdString();
    EXPECT_EQ(doc(u"accounts/a/rewards/r-1"_s).value(u"tokens"_s), Value(5));
    // A slash separates path segments in the store, so a/b under rewards is not a single document
    // of that collection.
    EXPECT_TRUE(run(c().rewardService().setAndWait(u"a/b"_s, reward))) << "an id that names no one document";
    world_.holder().accountId.add(std::nullopt);
    EXPECT_TRUE(run(c().rewardService().setAndWait(u"r-2"_s, reward))) << "no family: nothing can be stored";
    world_.holder().accountId.add(u"a"_s);
    EXPECT_TRUE(doc(u"accounts/a/rewards/r-2"_s).isEmpty());
}

TEST_F(EconomyServicesTest, ARewardDocumentThatDoesNotReadIsLeftOutOfTheList) {
    ASSERT_TRUE(world_.put(u"accounts/a/rewards/good"_s,
                           {{u"name"_s, Value(u"Star"_s)}, {u"tokens"_s, Value(2)}, {u"gems"_s, Value(0)}}));
    // The same fields as the good one, but tokens holds text. The unreadable document must neither
    // appear in the list nor keep the good one from being delivered.
    ASSERT_TRUE(world_.put(u"accounts/a/rewards/bad"_s,
                           {{u"name"_s, Value(u"Broken"_s)}, {u"tokens"_s, Value(u"many"_s)}, {u"gems"_s, Value(0)}}));
    std::optional<std::vector<Reward>> rewards;
    auto listening = c().rewardService().rewardsStream([&](const auto& list) { rewards = list; });
    ASSERT_TRUE(processEventsUntil([&] { return rewards.has_value(); }));
    ASSERT_EQ(rewards->size(), 1u);
    EXPECT_EQ(rewards->front().id, u"good"_s);
}

}  // namespace
