/*
 * Runs the account settings page's suspendAccount call against a real store and reads the account
 * document back. A manager's first call stamps suspendedAt, a later one returns false, and a
 * signed-in user outside accountManagers gets false with no stamp written.
 */
#include "app/root/family_account_routes.h"

#include "app/services/time_service.h"
#include "tests/app/root/family_routes_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;

namespace {

// The family's own deletion request, through the route's writer and the real rules.
class FamilyAccountDeletionTest : public FamilyRoutesFixture {};

TEST_F(FamilyAccountDeletionTest, AManagerRequestsTheDeletionOfTheirOwnFamily) {
    AccountSettingsScreenMobileWeb::Dependencies page = FamilyAccountRoutes::accountSettingsPage(container());
    ASSERT_TRUE(page.suspendAccount);
    EXPECT_TRUE(testing_support::run(page.suspendAccount()));
    const auto account = stored(u"accounts/fam"_s);
    ASSERT_TRUE(account);
    const Value* at = account->find(u"suspendedAt");
    ASSERT_NE(at, nullptr);
    // The stamp is the start of the day, not the current moment, so it can be compared exactly.
    EXPECT_EQ(at->asTimestamp(), std::optional(platform::Timestamp::fromMillisecondsSinceEpoch(
                                     TimeService::nowAtDayStart().toMSecsSinceEpoch())));
    // Once asked, the request stands: asking again changes nothing and is refused.
    advance(std::chrono::hours(48));
    EXPECT_FALSE(testing_support::run(page.suspendAccount()));
}

TEST_F(FamilyAccountDeletionTest, AMemberWhoIsNoManagerCannotRequestIt) {
    // Overwrites the manager list that SetUp wrote: Ann stays signed in but is no longer listed.
    store(u"accounts/fam"_s, {{u"accountManagers"_s, platform::ValueList{Value(u"someone-else"_s)}}});
    AccountSettingsScreenMobileWeb::Dependencies page = FamilyAccountRoutes::accountSettingsPage(container());
    EXPECT_FALSE(testing_support::run(page.suspendAccount()));
    const auto account = stored(u"accounts/fam"_s);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->find(u"suspendedAt"), nullptr);
}

}  // namespace
