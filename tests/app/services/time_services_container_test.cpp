/*
 * Builds the service container over an embedded store in a temporary folder and checks that asking
 * twice for the rule service gives the same object. It then selects an account and expects the
 * session and rule services, both handed out before that, to point at the account's own paths.
 */
#include "app/main/globals_provider.h"
#include "app/services/localisation_service_new.h"
#include "app/services/mode_rule_service.h"
#include "app/services/session_service.h"
#include "app/services/time_bar_service.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The container makes the time services at their rows, after what they need, and the
// session store follows the account the holder selects.
TEST(TimeServicesContainerTest, TheContainerMakesEachOnceAfterWhatItNeeds) {
    QTemporaryDir dir;
    AppSharedPreferences::instance().reset();
    platform::EmbeddedBackend backend(dir.path());
    ASSERT_TRUE(backend.open());
    AppSharedPreferences::instance().configure(backend.clients().preferences);
    ASSERT_TRUE(testing_support::run(AppSharedPreferences::instance().initialize()));
    LocalisationServiceNew localisation(AppSharedPreferences::instance(), dir.filePath(u"cache"_s));
    {
        // The inner scope ends the provider while the preferences and backend it was given still
        // exist; only then are the process-wide preferences reset, so no state reaches the next
        // test.
        GlobalsProvider provider(localisation, LogService::instance(), backend.clients());
        ModeRuleService& rules = provider.modeRuleService();
        EXPECT_EQ(&rules, &provider.modeRuleService());
        EXPECT_NO_THROW(provider.timeBarService());
        SessionService& sessions = provider.sessionService();
        EXPECT_FALSE(sessions.collection());
        provider.globalDataHolder().accountId.add(u"acc1"_s);
        ASSERT_TRUE(sessions.collection());
        EXPECT_EQ(sessions.collection()->path(), u"accounts/acc1/sessions"_s);
        EXPECT_EQ(rules.modeRuleCollection()->path(), u"accounts/acc1/mode_rule"_s);
    }
    AppSharedPreferences::instance().reset();
}

}  // namespace
