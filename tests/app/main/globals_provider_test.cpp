#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "platform/backend/embedded_backend.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class GlobalsProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs().reset();
        ASSERT_TRUE(backend_.open());
        prefs().configure(backend_.clients().preferences);
        ASSERT_TRUE(run(prefs().initialize()));
        localisation_ = std::make_unique<LocalisationServiceNew>(prefs(), dir_.filePath(u"cache"_s));
    }
    void TearDown() override { prefs().reset(); }
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }

    QTemporaryDir dir_;
    platform::EmbeddedBackend backend_{dir_.path()};
    std::unique_ptr<LocalisationServiceNew> localisation_;
};

TEST_F(GlobalsProviderTest, LookupsFromAnyWidgetBelowAnswerTheSameObject) {
    auto* screen = new QLabel(u"screen"_s);
    GlobalsProvider provider(*localisation_, LogService::instance(), backend_.clients(), screen);
    auto* nested = new QLabel(screen);

    GlobalDataHolder& first = GlobalsProvider::of(screen).globalDataHolder();
    EXPECT_EQ(&first, &GlobalsProvider::of(nested).globalDataHolder());
    EXPECT_EQ(&provider.firestoreProvider().instance(), backend_.clients().documents);
    EXPECT_EQ(&provider.logService(), &LogService::instance());
    EXPECT_EQ(&provider.localisationServiceNew(), localisation_.get());
    EXPECT_EQ(provider.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(provider.locale().language(), QLocale::English);
    EXPECT_NE(provider.findChild<QWidget*>(u"appToastOverlayKey"_s), nullptr);

    QLabel orphan;
    EXPECT_THROW(GlobalsProvider::of(&orphan), std::logic_error);
}

TEST_F(GlobalsProviderTest, MakingAServiceMakesWhatItNeedsFirst) {
    GlobalsProvider provider(*localisation_, LogService::instance(), backend_.clients());
    // The holder needs the time service and the preferences; both come first.
    GlobalDataHolder& holder = provider.globalDataHolder();
    EXPECT_EQ(&holder, &provider.globalDataHolder());
    EXPECT_NO_THROW(provider.timeService());
}

TEST_F(GlobalsProviderTest, SelectionSurvivesARestartAndSignOutClearsIt) {
    GlobalsProvider provider(*localisation_, LogService::instance(), backend_.clients());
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

}  // namespace
