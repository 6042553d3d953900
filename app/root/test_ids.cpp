/*
 * Turns the build kind, the automation switch and a click callback into the settings given to
 * TestableWrapper. A build that is neither production nor staging keeps the default build value of
 * Settings.
 */
#include "app/root/test_ids.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_analytics_service.h"
#include "app/widget/testable/testable_wrapper.h"

using namespace Qt::StringLiterals;

void TestIds::configure(GlobalsProvider& container, bool automationEnabled) {
    (void)container;
    TestableWrapper::Settings settings;
    if (AppSharedPreferences::isProd())
        settings.build = TestableWrapper::Build::production;
    else if (AppSharedPreferences::isStaging())
        settings.build = TestableWrapper::Build::staging;
    settings.automationEnabled = automationEnabled;
    settings.onClick = [](const QString& id) {
        // The analytics instance is looked up at each click; while there is none, the click goes
        // unlogged.
        if (auto* analytics = FirebaseAnalyticsService::instance())
            analytics->logEvent(GaEvents::UI_ELEMENT_CLICK, platform::ValueMap{{u"element_id"_s, platform::Value(id)}});
    };
    TestableWrapper::configure(std::move(settings));
}
