/*
 * Assembles the web edition's root: the openers, the store, and a navigator that fills the widget.
 * The store exists and the navigator is registered before "/splash" is pushed, so code reached by
 * that first route finds both in place.
 */
#include "app/root/web_app.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/root_openers.h"
#include "app/root/screen_routes.h"
#include "app/root/web_app_store.h"
#include "app/root/web_router.h"
#include "app/routing/navigator.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WebApp::WebApp(GlobalsProvider& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(u"tid_web_app"_s);
    fillOpeners(container);
    store_ = new WebAppStore(ScreenRoutes::accountFacts(container), container.globalDataHolder(),
                             container.authService(), container.firebaseAuthProvider(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(
        [&container](const RouteSettings& settings) {
            return std::optional<Navigator::Route>(WebRouter::generateRoute(settings, container));
        },
        this);
    navigator_->setObjectName(u"tid_navigator"_s);
    layout->addWidget(navigator_);
    container.navigationService().setNavigator(navigator_, &container.globalDataHolder());
    navigator_->pushNamed(u"/splash"_s);
}

WebApp::~WebApp() {
    // Cleared only while this root's navigator is still the registered one; if another has been
    // set since, it must stay.
    if (container_.navigationService().navigator() == navigator_) container_.navigationService().setNavigator(nullptr);
}
