/*
 * Checks the service container over an embedded back end: that its getters construct the family
 * services without throwing, that asking again gives the same object, and that the group service
 * follows the account selected in the container's data holder.
 */
#include "app/services/account_service.h"
#include "app/services/app_category_service.h"
#include "app/services/application_service.h"
#include "app/services/avatar_service.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/device_id_service.h"
#include "app/services/device_service.h"
#include "app/services/group_service.h"
#include "app/services/profile_service.h"
#include "app/services/user_service.h"
#include "app/services/uuid_service.h"
#include "platform/http/http_host.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;

namespace {

using FamilyServicesContainerTest = FamilyServicesTest;

TEST_F(FamilyServicesContainerTest, EachFamilyServiceIsMadeOnceAtItsRow) {
    EXPECT_EQ(&provider->uuidService(), &UUIDService::instance());
    // Comparing the addresses of two calls would catch a getter that makes a new service each
    // time.
    EXPECT_EQ(&provider->deviceService(), &provider->deviceService());
    EXPECT_EQ(&provider->userService(), &provider->userService());
    EXPECT_EQ(&provider->cloudFunctionsClient(), &provider->cloudFunctionsClient());
    // The expected address is built from the running host's base address, so the check doesn't
    // depend on a fixed port.
    EXPECT_EQ(provider->cloudFunctionsClient().address(CloudFunction::getAppTime),
              QUrl(backend.httpHost().baseUrl().toString() + u"/functions/getAppTime"_s));
    EXPECT_NO_THROW(provider->accountService());
    EXPECT_NO_THROW(provider->avatarService());
    EXPECT_NO_THROW(provider->profileService());
    EXPECT_NO_THROW(provider->appCategoryService());
    EXPECT_NO_THROW(provider->groupService());
    EXPECT_NO_THROW(provider->applicationService());
    EXPECT_NO_THROW(provider->deviceIdService());
}

TEST_F(FamilyServicesContainerTest, GroupsFollowTheSelectedAccount) {
    // The reference is taken before an account is selected, so the second check passes only if the
    // service sees later selections instead of keeping what it found when made.
    GroupService& groups = provider->groupService();
    EXPECT_FALSE(groups.accountId());
    selectAccount(u"acc"_s);
    EXPECT_EQ(groups.accountId(), u"acc"_s);
}

}  // namespace
