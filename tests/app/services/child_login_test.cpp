// A child with a login of its own, signed in on the App over the back end with its rules
// and reactions: what the App writes for it through its services passes the family's
// roles table, and the back end pays what a trusted child approved within its trust.

#include "app/main/globals_provider.h"
#include "app/model/activity.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "app/services/activity_service.h"
#include "app/services/avatar_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/unlocked_goal_service.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/app_test.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// Fixture with one family, one activity and one goal. The account, avatar, activity and goal are
// seeded straight into the store, so a failing test points at the App's calls or the back end's
// reactions and not at the set-up.
class ChildLoginTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        AppTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"max@family.test"_s, u"fam"_s);
        // A fatal failure in SetUp keeps the test body from running, so the dereferences of uid
        // below are reached only with a real value.
        ASSERT_TRUE(uid);
        // A parent manages the family; Max is a trusted child that signs in as itself.
        seed(u"accounts/fam"_s, {{u"name"_s, u"Fam"_s}, {u"accountManagers"_s, ValueList{Value(u"parent"_s)}}});
        Avatar max;
        max.name = u"Max"_s;
        // Ties the avatar document to the login made above. Without the same uid the signed-in
        // user would not be Max.
        max.userId = *uid;
        max.userType = UserType::TRUSTED_CHILD;
        max.trustLevel = 20;
        max.pointsObj = ActivityReward(0, 100, 0, 0);
        const auto written = max.forRequest();
        ASSERT_TRUE(written);
        seed(u"accounts/fam/avatars/max"_s, *written);
        Activity walk;
        walk.instance.name = u"Walk"_s;
        walk.instance.autoApproval = true;
        // The fourth number is the tokens: Max starts with 0 there, and this reward of 5 stays
        // under the trust level of 20.
        walk.reward = ActivityReward(0, 0, 0, 5);
        walk.belongSmartIds = {u"avat_max"_s};
        walk.avatarMap = ValueMap{{u"max"_s, Value(u"Max"_s)}};
        walk.createdBy = u"parent-avatar"_s;
        seed(u"accounts/fam/activities/walk"_s, *walk.forRequest());
        goal_.id = u"bike"_s;
        goal_.name = u"Bike"_s;
        goal_.cost = 30;
        goal_.maxRedemptions = 2;
        seed(u"accounts/fam/goals/bike"_s, goal_.forRequest());
        container().globalDataHolder().accountId.add(u"fam"_s);
    }

    void TearDown() override {
        // Pending events run while the server still exists; only then is it destroyed.
        testing_support::drainEvents();
        server_.reset();
    }

    // Goes through serverFirestore() and not through the App's services. A failed assertion here
    // leaves only this helper, and the caller carries on.
    void seed(const QString& path, const ValueMap& data) {
        ASSERT_TRUE(run(backend().serverFirestore()->doc(path).set(data)));
    }

    // A failed read and an absent document both give an empty map, so comparisons fail plainly
    // instead of dereferencing nothing.
    ValueMap stored(const QString& path) {
        auto read = run(backend().serverFirestore()->doc(path).get());
        return read && read->exists() ? read->data() : ValueMap{};
    }

    Avatar storedMax() { return Avatar::fromDocumentSnapshot(u"max"_s, stored(u"accounts/fam/avatars/max"_s)); }

    std::unique_ptr<server::Server> server_;
    // Kept as a member because the goal test hands the service the same goal that was seeded.
    Goal goal_;
};

TEST_F(ChildLoginTest, ATrustedChildApprovesItsOwnActivityAndIsPaidOnce) {
    auto& activities = container().activityService();
    auto walk = run(activities.activityFuture(u"walk"_s));
    ASSERT_TRUE(walk);
    const Avatar max = storedMax();
    // A false result is the good outcome: the status read next must be approved.
    EXPECT_FALSE(run(activities.approveActivity(*walk, max, {}, u"fam"_s, false, {max})));
    const auto approved = run(activities.activityFuture(u"walk"_s));
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->status, ActivityStatusEnum::approved);
    // Payment follows the approval as a reaction of the back end, so it is waited for: 0 tokens
    // plus the reward of 5.
    ASSERT_TRUE(processEventsUntil([&] { return storedMax().pointsObj.tokens == 5; }));
}

TEST_F(ChildLoginTest, AChildAsksForAGoalAndKeepsItsTimeZone) {
    // The request's id is made as the App makes it.
    const QString request = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
    // The one id names both the unlocked goal and its transaction, and a single unlock lowers
    // maxRedemptions from 2 to 1.
    EXPECT_FALSE(run(container().unlockedGoalService().unlockGoal(goal_, u"max"_s, request)));
    EXPECT_EQ(stored(u"accounts/fam/unlocked_goals/"_s + request).value(u"status"), Value(u"waiting_approval"_s));
    EXPECT_EQ(stored(u"accounts/fam/transactions/"_s + request).value(u"action"), Value(u"gems-remove"_s));
    EXPECT_EQ(stored(u"accounts/fam/goals/bike"_s).value(u"maxRedemptions"), Value(1));

    // The update is not awaited, so the stored avatar is polled until the value arrives.
    container().avatarService().update(u"max"_s, ValueMap{{u"timezoneOffsetHours"_s, 2.0}});
    ASSERT_TRUE(processEventsUntil([&] { return storedMax().timezoneOffsetHours == 2.0; }));
}

}  // namespace
