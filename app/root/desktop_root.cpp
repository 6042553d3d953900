#include "app/root/desktop_root.h"

#include "app/main.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/localisation_service_new.h"
#include "app/widget/guarded.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_style.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// How the controls' element ids behave in this build, decided before any screen is made.
void configureTestIds(GlobalsProvider& container) {
    TestableWrapper::Settings settings;
    if (AppSharedPreferences::isProd())
        settings.build = TestableWrapper::Build::production;
    else if (AppSharedPreferences::isStaging())
        settings.build = TestableWrapper::Build::staging;
    settings.automationEnabled = container.appSharedPreferences().isAutomationEnabled();
    settings.onClick = [](const QString& id) {
        if (auto* analytics = FirebaseAnalyticsService::instance())
            analytics->logEvent(GaEvents::UI_ELEMENT_CLICK, platform::ValueMap{{u"element_id"_s, platform::Value(id)}});
    };
    TestableWrapper::configure(std::move(settings));
}
}  // namespace

DesktopRoot::DesktopRoot(GlobalsProvider& container, QWidget* parent) : QWidget(parent) {
    configureTestIds(container);
    setObjectName(u"tid_desktop_root"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page area; the start screens go here once they exist.
    auto* title = new QLabel(u"Kestrova"_s, this);
    title->setObjectName(u"tid_app_title"_s);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 1);
    // Fixed at the bottom, as a bottom sheet of the page scaffold.
    offline_ = ScreenRoutes::makeOfflineWidget(container, this);
    layout->addWidget(offline_);
    // The texts arrive from the translation service; until then a text shows its address.
    guarded(this, container.localisationServiceNew().sync(), [this] { offline_->retranslate(); });
}

// The library's one entry for the host: the App's core with the desktop root inside.
extern "C" __attribute__((visibility("default"))) bool kestrova_app_start(const platform::AppEmbedding* embedding) {
    // Stock widgets draw with the theme from the first window on.
    KitStyle::install();
    return startKestrovaApp(embedding, [](QWidget& root, GlobalsProvider& container) {
        root.layout()->addWidget(new DesktopRoot(container, &root));
    });
}
