#include "server/reactions/activity_reward.h"
#include "app/model/activity.h"
#include "server/reactions/transaction_settlement.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

class ActivityRewardTest : public reactions_test::ReactionsFixture {
protected:
    // The activity "job" of av1 (2 tokens and 1 gem, twice over) in `status`, changed `minute` minutes past noon.
    void putActivity(ActivityStatusEnum status, int minute, bool completedNoRewards = false) {
        Activity activity;
        activity.instance.name = u"Tidy up"_s;
        activity.instance.multiply = 2;
        activity.reward = ActivityReward(0, 0.5, 0, 1);
        activity.belongSmartIds = {u"avat_av1"_s};
        activity.avatarMap = ValueMap{{u"av1"_s, Value(u"Ann"_s)}};
        activity.initialAvatarMap = activity.avatarMap;
        const Timestamp at = Timestamp::fromDateTime(clock.now().addSecs(60 * minute));
        activity.createdAt = Timestamp::fromDateTime(clock.now());
        activity = activity.copyWith({.lastModifyAt = at, .status = Tuple<ActivityStatusEnum, Timestamp>(status, at)});
        auto data = activity.forRequest();
        ASSERT_TRUE(data);
        if (completedNoRewards) data->insert(u"completedNoRewards"_s, Value(true));
        put(u"accounts/fam/activities/job"_s, *data);
    }

    // Pays (twice, as a replay would) and settles what that wrote.
    void payAndSettle() {
        for (int i = 0; i < 2; ++i) {
            auto paid = run(server::payActivity(db(), u"accounts/fam/activities/job"_s));
            ASSERT_TRUE(paid) << paid.error().message.toStdString();
        }
        auto pending = run(db().collection(u"accounts/fam/transactions"_s).where(u"doneAt"_s, u"==", Value()).get());
        ASSERT_TRUE(pending);
        QStringList paths;
        for (const auto& document : pending->docs()) paths.append(document.path());
        ASSERT_TRUE(run(server::settleTransactions(db(), paths)));
    }
};

struct RewardStep {
    const char* name;
    ActivityStatusEnum status;
    double tokens;  // av1's balance after the step (10 tokens and 4 gems before any)
    double gems;
};

TEST_F(ActivityRewardTest, AnActivityIsPaidOnceForEachApprovalAndTakenBackOnceWhenWithdrawn) {
    using S = ActivityStatusEnum;
    const RewardStep steps[] = {
        {"approve", S::approved, 12, 5},
        {"approve again", S::approved, 12, 5},
        {"undo", S::due, 10, 4},
        {"complete", S::approved, 12, 5},
        {"sent back for approval", S::approval_required, 10, 4},
        {"approved", S::approved, 12, 5},
        {"reject", S::rejected, 10, 4},
        {"reject again", S::rejected, 10, 4},
    };
    int minute = 0;
    for (const RewardStep& step : steps) {
        SCOPED_TRACE(step.name);
        putActivity(step.status, ++minute);
        payAndSettle();
        EXPECT_DOUBLE_EQ(tokensOf(), step.tokens);
        EXPECT_DOUBLE_EQ(gemsOf(), step.gems);
    }
    // Three payments and three reversals, each its own movement.
    auto all = run(db().collection(u"accounts/fam/transactions"_s).get());
    ASSERT_TRUE(all);
    int rewards = 0;
    int rejects = 0;
    for (const auto& document : all->docs()) {
        const QString action = document.data().value(u"action").toString();
        rewards += action == u"reward" ? 1 : 0;
        rejects += action == u"activity-reject" ? 1 : 0;
    }
    EXPECT_EQ(rewards, 3);
    EXPECT_EQ(rejects, 3);
}

TEST_F(ActivityRewardTest, ACompletionTooLateForRewardsPaysNothing) {
    putActivity(ActivityStatusEnum::approved, 1, /*completedNoRewards=*/true);
    payAndSettle();
    EXPECT_DOUBLE_EQ(tokensOf(), 10);
    EXPECT_FALSE(exists(u"accounts/fam/activity_payments/job"_s));
}

TEST_F(ActivityRewardTest, AnApprovalWrittenWhileTheReactionsFollowIsPaidFromTheEventLoop) {
    startReactions(/*follow=*/true);
    putActivity(ActivityStatusEnum::approved, 1);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tokensOf() == 12; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    // A restart reads the day's activities again and pays nothing more.
    reactions.reset();
    startReactions(/*follow=*/true);
    testing_support::drainEvents();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    EXPECT_DOUBLE_EQ(tokensOf(), 12);
}

TEST_F(ActivityRewardTest, AThousandSmallMovementsLeaveAnExactBalance) {
    const int backlog = 1000;
    for (int start = 0; start < backlog; start += platform::firestore::WriteBatch::kMaxWrites) {
        auto batch = db().batch();
        for (int i = start; i < std::min(backlog, start + platform::firestore::WriteBatch::kMaxWrites); ++i)
            batch.set(db().doc(u"accounts/fam/transactions/m%1"_s.arg(i)), movement(u"money-add"_s, 0, 0, 0.10));
        ASSERT_TRUE(run(batch.commit()));
    }
    startReactions(/*follow=*/true);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0 && moneyOf() > 101; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    EXPECT_EQ(moneyOf(), 102.0);  // 2 before; in doubles the sum would be 101.9999999999986
}

}  // namespace
