#include "app/services/mobile_app_rating_service.h"
#include "app/main/globals_provider.h"
#include "app/model/user.h"
#include "app/services/selected_dependencies_service.h"
#include "platform/firestore/firestore.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::drainEvents;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

class MobileAppRatingServiceTest : public ::testing::Test {
protected:
    qint64 approvedActivities() {
        auto read = run(world_.store().doc(u"users/u1"_s).get());
        if (!read || !read->exists()) return -1;
        const Value* rating = read->data().find(u"appRatingData"_s);
        const Value* count = rating && rating->asMap() ? rating->asMap()->find(u"approvedActivities"_s) : nullptr;
        return count ? count->asInteger().value_or(-1) : -1;
    }

    testing_support::FamilyHubWorld world_;
};

TEST_F(MobileAppRatingServiceTest, NoPromptIsDueAndApprovalsCountOnTheSignedInUsersDocumentOnly) {
    ASSERT_TRUE(world_.ok());
    ValueMap stored = family_records::user(u"fam"_s, u"ann"_s, u"mom"_s);
    stored.insert(u"appRatingData"_s, Value(ValueMap{{u"approvedActivities"_s, Value(2)}}));
    ASSERT_TRUE(world_.put(u"users/u1"_s, stored));
    MobileAppRatingService& rating = world_.container().mobileAppRatingService();
    EXPECT_EQ(run(rating.checkForAppRatingPrompt()), AppRatingPromptType::NONE);

    rating.addApprovedActivitiesCount(1);
    drainEvents();
    EXPECT_EQ(approvedActivities(), 2) << "nobody is signed in";

    const auto user = User::fromDocumentSnapshot(u"u1"_s, stored);
    ASSERT_TRUE(user.hasValue());
    world_.hub().setListOfUsers({*user});
    world_.hub().setUser(u"u1"_s);
    ASSERT_TRUE(world_.hub().selectedUser.currentValue());
    // Two approvals before either write lands both count.
    rating.addApprovedActivitiesCount(1);
    rating.addApprovedActivitiesCount(1);
    EXPECT_TRUE(processEventsUntil([&] { return approvedActivities() == 4; })) << approvedActivities();
}

}  // namespace
