/*
 * Checks how an approved activity turns into tokens and gems, and how they are taken back when the
 * approval is withdrawn. payActivity writes movements into accounts/fam/transactions and a record
 * into activity_payments, and settleTransactions then brings the open movements into the avatar's
 * balance; the direct tests call them in that order, paying twice to show that a replay adds
 * nothing. Other tests start the reactions and wait on the event loop for the same result. A table
 * covers who may approve their own work.
 */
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
        // The second argument is gems and the fourth tokens. With multiply at 2 this pays 0.5 * 2
        // = 1 gem and 1 * 2 = 2 tokens, which takes av1 from 4 and 10 to 5 and 12.
        activity.reward = ActivityReward(0, 0.5, 0, 1);
        activity.belongSmartIds = {u"avat_av1"_s};
        activity.avatarMap = ValueMap{{u"av1"_s, Value(u"Ann"_s)}};
        activity.initialAvatarMap = activity.avatarMap;
        const Timestamp at = Timestamp::fromDateTime(clock.now().addSecs(60 * minute));
        activity.createdAt = Timestamp::fromDateTime(clock.now());
        // The status gets the time of the change too, so a second approval in the table below is a
        // new write with a later time and still must not pay again.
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
        // A null doneAt marks a movement that is still open, so what earlier steps settled is not
        // handed over again.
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
    // The steps build on one another. Entering approved pays (steps 1, 4 and 6), leaving it takes
    // the payment back (3, 5 and 7), and repeating a status changes nothing (2 and 8).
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
    // The balances alone would not show a surplus payment cancelled by a surplus reversal, so the
    // movements are counted too.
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
    // No payment record is written here, unlike the refusals in the approver table, which leave
    // one with an unpaidReason.
    EXPECT_FALSE(exists(u"accounts/fam/activity_payments/job"_s));
}

TEST_F(ActivityRewardTest, AnApprovalWrittenWhileTheReactionsFollowIsPaidFromTheEventLoop) {
    startReactions(/*follow=*/true);
    putActivity(ActivityStatusEnum::approved, 1);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tokensOf() == 12; }));
    // The balance can be right before the reaction has finished its work, so the test waits for it
    // to be idle before taking the reactions down.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    // A restart reads the day's activities again and pays nothing more.
    reactions.reset();
    startReactions(/*follow=*/true);
    // running() can still be 0 before the new start's first reads arrive, so waiting events are
    // handled before it is asked.
    testing_support::drainEvents();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    EXPECT_DOUBLE_EQ(tokensOf(), 12);
}

// Who made an activity and how it was approved decide whether it pays: a member's own
// activity approved as it was completed pays only within that member's trust.
struct ApproverCase {
    const char* name;
    const char16_t* createdBy;  // nullptr: none
    const char16_t* child;      // the one child it belongs to
    double tokens;              // its reward; it pays 1 gem as well
    bool autoApproval = true;
    bool waited = false;  // sent for approval first, approved later
    bool fromTemplate = false;
    // The expected outcome. It is the last field, so a row that expects no payment has to spell
    // out the flags before it.
    bool paid = true;
};

// GoogleTest finds this by argument type and prints the case's name when a test fails, instead of
// the bytes of the struct.
void PrintTo(const ApproverCase& c, std::ostream* os) { *os << c.name; }

// ReactionsFixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class ActivityApproverTable : public reactions_test::ReactionsFixture,
                              public ::testing::WithParamInterface<ApproverCase> {
protected:
    void SetUp() override {
        ReactionsFixture::SetUp();
        // "av1" is a child; "kid" a trusted child who may approve up to 10 tokens; "mum" a
        // manager (by the account's list, whatever her avatar's role).
        put(u"accounts/fam"_s, {{u"name"_s, u"Family"_s},
                                {u"timezone"_s, u"Europe/Helsinki"_s},
                                {u"accountManagers"_s, platform::ValueList{Value(u"u-mum"_s)}}});
        put(u"accounts/fam/avatars/kid"_s, {{u"name"_s, u"Kim"_s},
                                            {u"userType"_s, u"TRUSTED_CHILD"_s},
                                            {u"trustLevel"_s, 10},
                                            {u"userId"_s, u"u-kid"_s},
                                            {u"pointsObj"_s, ActivityReward(0, 0, 0, 0).forRequest()}});
        // An adult of the family who is not one of its managers.
        put(u"accounts/fam/avatars/gran"_s,
            {{u"name"_s, u"Gran"_s}, {u"userType"_s, u"ACCOUNT_MANAGER"_s}, {u"userId"_s, u"u-gran"_s}});
        // Mum's avatar says CHILD but her user is in accountManagers, while Gran's says
        // ACCOUNT_MANAGER and her user is not. Their rows therefore show that the list decides. It
        // holds user ids and createdBy holds avatar ids, so the avatar's userId links the two.
        put(u"accounts/fam/avatars/mum"_s,
            {{u"name"_s, u"Mum"_s}, {u"userType"_s, u"CHILD"_s}, {u"userId"_s, u"u-mum"_s}});
    }
};

TEST_P(ActivityApproverTable, AMembersOwnApprovalPaysOnlyWithinItsTrust) {
    const ApproverCase& c = GetParam();
    const QString child = QString::fromUtf16(c.child);
    Activity activity;
    activity.instance.name = u"Own job"_s;
    activity.instance.autoApproval = c.autoApproval;
    activity.reward = ActivityReward(0, 1, 0, c.tokens);
    activity.belongSmartIds = {u"avat_"_s + child};
    activity.avatarMap = ValueMap{{child, Value(child)}};
    activity.initialAvatarMap = activity.avatarMap;
    if (c.createdBy) activity.createdBy = QString::fromUtf16(c.createdBy);
    activity.copyFromActivityTemplate = c.fromTemplate;
    const Timestamp created = Timestamp::fromDateTime(clock.now());
    const Timestamp approved = Timestamp::fromDateTime(clock.now().addSecs(600));
    activity.createdAt = created;
    // This earlier status is the one difference between an approval after waiting and one given on
    // completion; the approval itself is written the same way for both.
    if (c.waited)
        activity = activity.copyWith(
            {.status = Tuple<ActivityStatusEnum, Timestamp>(ActivityStatusEnum::approval_required, created)});
    activity =
        activity.copyWith({.lastModifyAt = approved,
                           .status = Tuple<ActivityStatusEnum, Timestamp>(ActivityStatusEnum::approved, approved)});
    auto data = activity.forRequest();
    ASSERT_TRUE(data);
    put(u"accounts/fam/activities/own"_s, *data);
    // The children do not start from the same balance, so the gain is checked and not the total.
    const double before = tokensOf(child);

    for (int i = 0; i < 2; ++i) ASSERT_TRUE(run(server::payActivity(db(), u"accounts/fam/activities/own"_s)));
    auto pending = run(db().collection(u"accounts/fam/transactions"_s).where(u"doneAt"_s, u"==", Value()).get());
    ASSERT_TRUE(pending);
    QStringList paths;
    for (const auto& document : pending->docs()) paths.append(document.path());
    ASSERT_TRUE(run(server::settleTransactions(db(), paths)));

    EXPECT_DOUBLE_EQ(tokensOf(child), before + (c.paid ? c.tokens : 0));
    const ValueMap payment = get(u"accounts/fam/activity_payments/own"_s);
    // A refusal is recorded with its reason, so the record exists for unpaid cases as well.
    EXPECT_EQ(payment.contains(u"unpaidReason"), !c.paid);
}

// The trust of 10 is inclusive: "kid" is paid 10 and refused 11. It covers the child's own reward,
// not one for av1, and not work with autoApproval off. av1 has no trust, so its own 1000 is paid
// after waiting for approval but not when approved at once. For an author who is no member, the
// child's trust decides: 5 is paid to "kid" and refused to av1. An activity from a template or
// without a known author is paid.
INSTANTIATE_TEST_SUITE_P(
    Approvals, ActivityApproverTable,
    ::testing::Values(
        ApproverCase{"AParentsActivityCompletedAtOnce", u"mum", u"av1", 1000},
        ApproverCase{"AnActivityOfNobodyKnown", nullptr, u"av1", 5},
        ApproverCase{"AChildsOwnActivityCreatedApproved", u"av1", u"av1", 1000, true, false, false, false},
        ApproverCase{"AChildsOwnActivityApprovedByAParentAfterWaiting", u"av1", u"av1", 1000, true, true},
        ApproverCase{"ATrustedChildsOwnActivityWithinItsTrust", u"kid", u"kid", 10},
        ApproverCase{"ATrustedChildsOwnActivityBeyondItsTrust", u"kid", u"kid", 11, true, false, false, false},
        ApproverCase{"ATrustedChildsOwnActivityThatMayNotBeAutoApproved", u"kid", u"kid", 5, false, false, false,
                     false},
        ApproverCase{"ATrustedChildsOwnActivityPayingAnotherChild", u"kid", u"av1", 5, true, false, false, false},
        ApproverCase{"AnAdultWhoIsNoManagerForItself", u"gran", u"gran", 5, true, false, false, false},
        ApproverCase{"AnAuthorWhoIsNoMemberForAChild", u"ghost", u"av1", 5, true, false, false, false},
        ApproverCase{"AnAuthorWhoIsNoMemberForATrustedChildWithinItsTrust", u"ghost", u"kid", 5},
        ApproverCase{"AnActivityFromATemplate", u"av1", u"av1", 5, true, false, true}),
    [](const ::testing::TestParamInfo<ApproverCase>& info) { return std::string(info.param.name); });

TEST_F(ActivityRewardTest, AThousandSmallMovementsLeaveAnExactBalance) {
    const int backlog = 1000;
    // A commit takes at most kMaxWrites writes, so the backlog is cut into batches of that size
    // and std::min ends the last one at 1000.
    for (int start = 0; start < backlog; start += platform::firestore::WriteBatch::kMaxWrites) {
        auto batch = db().batch();
        for (int i = start; i < std::min(backlog, start + platform::firestore::WriteBatch::kMaxWrites); ++i)
            batch.set(db().doc(u"accounts/fam/transactions/m%1"_s.arg(i)), movement(u"money-add"_s, 0, 0, 0.10));
        ASSERT_TRUE(run(batch.commit()));
    }
    startReactions(/*follow=*/true);
    // The threshold of 101 shows that the bulk has been applied, since the reactions are idle
    // before they begin as well; the next wait lets the remainder settle.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0 && moneyOf() > 101; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    // 1000 * 0.10 + 2 = 102, compared without the small tolerance that EXPECT_DOUBLE_EQ would
    // allow, so adding the amounts up one by one as doubles would fail here.
    EXPECT_EQ(moneyOf(), 102.0);  // 2 before; in doubles the sum would be 101.9999999999986
}

}  // namespace
