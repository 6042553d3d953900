#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/process_state.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class GlobalsProviderTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        localisation_ = std::make_unique<LocalisationServiceNew>(prefs(), dataPath(u"cache"_s));
    }
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }

    std::unique_ptr<LocalisationServiceNew> localisation_;
};

TEST_F(GlobalsProviderTest, LookupsFromAnyWidgetBelowAnswerTheSameObject) {
    auto* screen = new QLabel(u"screen"_s);
    GlobalsProvider provider(*localisation_, LogService::instance(), clients(), screen);
    auto* nested = new QLabel(screen);

    GlobalDataHolder& first = GlobalsProvider::of(screen).globalDataHolder();
    EXPECT_EQ(&first, &GlobalsProvider::of(nested).globalDataHolder());
    EXPECT_EQ(&provider.firestoreProvider().instance(), clients().documents);
    EXPECT_EQ(&provider.logService(), &LogService::instance());
    EXPECT_EQ(&provider.localisationServiceNew(), localisation_.get());
    EXPECT_EQ(provider.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(provider.locale().language(), QLocale::English);
    EXPECT_NE(provider.findChild<QWidget*>(u"appToastOverlayKey"_s), nullptr);

    QLabel orphan;
    EXPECT_THROW(GlobalsProvider::of(&orphan), std::logic_error);
}

TEST_F(GlobalsProviderTest, MakingAServiceMakesWhatItNeedsFirst) {
    GlobalsProvider provider(*localisation_, LogService::instance(), clients());
    // The holder needs the time service and the preferences; both come first.
    GlobalDataHolder& holder = provider.globalDataHolder();
    EXPECT_EQ(&holder, &provider.globalDataHolder());
    EXPECT_NO_THROW(provider.timeService());
}

TEST_F(GlobalsProviderTest, SelectionSurvivesARestartAndSignOutClearsIt) {
    GlobalsProvider provider(*localisation_, LogService::instance(), clients());
    GlobalDataHolder& holder = provider.globalDataHolder();
    EXPECT_FALSE(holder.accountId.currentValue());
    holder.accountId.add(u"acc-1"_s);
    holder.deviceId.add(u"dev-1"_s);
    holder.pageRequest.add(GlobalDataHolder::PageRequest(u"/goals"_s, platform::Value(1)));
    EXPECT_EQ(prefs().getAccountId(), u"acc-1"_s);

    GlobalDataHolder restarted(provider.timeService(), prefs());
    EXPECT_EQ(restarted.accountId.currentValue(), u"acc-1"_s);
    EXPECT_EQ(restarted.deviceId.currentValue(), u"dev-1"_s);

    holder.isSuperAdmin.add(true);
    holder.clearIdsCache();
    EXPECT_FALSE(holder.accountId.currentValue());
    EXPECT_FALSE(prefs().getAccountId());
    EXPECT_FALSE(prefs().getDeviceId());
    EXPECT_EQ(holder.isSuperAdmin.currentValue(), false);
    EXPECT_EQ(holder.isManager.currentValue(), false);
    ASSERT_TRUE(holder.pageRequest.currentValue());
    EXPECT_EQ(holder.pageRequest.currentValue()->first, u"/goals"_s);
}

TEST_F(GlobalsProviderTest, TheProgramsContainerKeepsItsProcessStateCurrentUntilItGoes) {
    ProcessState& outer = ProcessState::current();
    auto owned = std::make_unique<ScopedProcessState>();
    ProcessState& inner = owned->state();
    AppTimeZone::set(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    prefs().configure(clients().preferences);
    ASSERT_TRUE(prefs().open());
    {
        GlobalsProvider provider(std::move(owned), clients(), dataPath(u"program-texts"_s), new QLabel(u"root"_s));
        EXPECT_EQ(&ProcessState::current(), &inner);
        EXPECT_EQ(&provider.appSharedPreferences(), &AppSharedPreferences::instance());
        EXPECT_EQ(&provider.logService(), &LogService::instance());
        EXPECT_FALSE(AppTimeZone::isUtc());
        // Services made over the owned state see it.
        EXPECT_TRUE(provider.appSharedPreferences().isInitialized());
        EXPECT_NO_THROW(provider.globalDataHolder());
    }
    EXPECT_EQ(&ProcessState::current(), &outer);
    EXPECT_TRUE(AppTimeZone::isUtc());
    EXPECT_THROW(GlobalsProvider(nullptr, clients(), dataPath(u"x"_s)), std::logic_error);
}

TEST_F(GlobalsProviderTest, TheStateHubFollowsTheSelectionOnceTheContainerIsBuilt) {
    GlobalsProvider provider(*localisation_, LogService::instance(), clients());
    // The hub comes after the action log it reads, and starts following the holder
    // after the container has finished.
    SelectedDependenciesService& hub = provider.selectedDependenciesService();
    EXPECT_EQ(&hub, &provider.selectedDependenciesService());
    EXPECT_NO_THROW(provider.actionService());
    auto& accountId = provider.globalDataHolder().accountId;
    const auto before = accountId.listenerCount();
    testing_support::drainEvents();
    EXPECT_EQ(accountId.listenerCount(), before + 1);
}

}  // namespace
