/*
 * Turns a route name and its arguments into a route that carries a function to build its page
 * later. Names are compared one after another, and the device set-up and per-child pages have
 * their arguments checked before a route is made, so a bad request ends in a warning and no route.
 * The build functions keep a pointer to the container, which must outlive them. Main screen and
 * per-child routes also write the shared page request, the former when the page is built, the
 * latter as soon as the route is generated.
 */
#include "app/root/desktop_router.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/model/device.h"
#include "app/root/child_page_routes.h"
#include "app/root/main_screen_routes.h"
#include "app/root/member_settings_routes.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/ui/mobile_get_started/onboarding_view.h"
#include "app/ui/mobile_login_post/setup_device_view.h"
#include "app/ui/mobile_select_user/desktop_select_user_view.h"

using namespace Qt::StringLiterals;

namespace {

using DesktopRoute = std::optional<Navigator::Route>;

// A name may carry a query from a link; only its path goes into the log.
void logRefusedRoute(const QString& message, const RouteSettings& settings) {
    // The section call keeps what precedes the first question mark: "/x?a=1" is logged as "/x",
    // and a name without a query is logged whole.
    LogService::instance().warnN(message,
                                 platform::ValueMap{{u"methodName"_s, platform::Value(u"generateRoute"_s)},
                                                    {u"route"_s, platform::Value(settings.name.section(u'?', 0, 0))}});
}

// `build` is stored, not called, so generating a route creates no widget.
DesktopRoute desktopPage(const RouteSettings& settings, std::function<QWidget*()> build) {
    return Navigator::Route{settings, std::move(build)};
}

}  // namespace

std::optional<Navigator::Route> DesktopRouter::generateRoute(const RouteSettings& settings,
                                                             GlobalsProvider& container) {
    const QString& name = settings.name;
    // The build functions run after this call has returned, so they capture this pointer and
    // copies of what they need, not references to the parameters.
    GlobalsProvider* provider = &container;
    if (name == u"/")
        return desktopPage(settings,
                           [provider] { return new DesktopSplashView(ScreenRoutes::desktopSplashView(*provider)); });
    if (name == u"/auth")
        return desktopPage(settings, [provider] {
            return new AuthView(ScreenRoutes::authView(*provider), false, std::nullopt, std::nullopt);
        });
    if (name == u"/desktop_post_login")
        return desktopPage(settings,
                           [provider] { return new DesktopPostLogin(ScreenRoutes::desktopPostLogin(*provider)); });
    if (name == u"/onboarding")
        return desktopPage(settings, [provider] {
            return ScreenRoutes::makeOnboardingView(*provider, u"/desktop_post_login"_s, nullptr);
        });
    if (name == u"/mobile_setup_device") {
        const platform::ValueMap* record = settings.arguments.asMap();
        const platform::Value* id = record ? record->find(u"id"_s) : nullptr;
        // Three cases meet here: arguments that are not a map, a map without `id`, and an `id`
        // that is not text.
        if (!id || !id->isText()) {
            logRefusedRoute(u"The device set-up page needs the device record"_s, settings);
            return std::nullopt;
        }
        Device device = Device::fromDocumentSnapshot(*id->asText(), *record, TimeService::now());
        // A text id alone is not enough: a record that parses to a placeholder is refused in the
        // same way.
        if (device.isPlaceholder()) {
            logRefusedRoute(u"The device set-up page needs the device record"_s, settings);
            return std::nullopt;
        }
        // The device is parsed once and kept in the build function. The lambda is not mutable, so
        // a build cannot move the device out, and a second build would get the same one.
        return desktopPage(settings, [provider, device = std::move(device)] {
            return new SetupDeviceView(ScreenRoutes::setupDeviceView(*provider), device);
        });
    }
    if (name == u"/desktop_select_user")
        return desktopPage(settings, [provider] {
            return new DesktopSelectUserView(ScreenRoutes::desktopSelectUser(*provider));
        });
    if (NavigationService::isMainScreenRoute(name)) {
        // The settings are copied because the name and arguments are needed at build time. The
        // request is written there, just before the main screen is made, so a route that is
        // generated but not built leaves it untouched.
        return desktopPage(settings, [provider, settings] {
            // Built by a push: the main screen opens on this route's page, whatever an
            // earlier main screen had asked for.
            provider->globalDataHolder().pageRequest.add(
                GlobalDataHolder::PageRequest(settings.name, settings.arguments));
            return MainScreenRoutes::makeDesktopMainScreen(*provider, nullptr);
        });
    }
    if (name == u"/avatar-details") {
        // Here the argument is the id itself as text, not a map with an `id` entry as for the
        // device page.
        if (!settings.arguments.isText()) {
            logRefusedRoute(u"The per-child page needs an avatar id"_s, settings);
            return std::nullopt;
        }
        // The next tab navigation builds the main screen afresh.
        container.globalDataHolder().pageRequest.add(std::nullopt);
        return desktopPage(settings, [provider, avatarId = *settings.arguments.asText()] {
            return ChildPageRoutes::makeAvatarDetailsTabs(*provider, avatarId, true);
        });
    }
    // The result is passed on as it comes, so when it is none, no warning is logged here.
    if (name == u"/mobile_avatar_settings") return MemberSettingsRoutes::route(container, settings);
    logRefusedRoute(u"Unknown route"_s, settings);
    return std::nullopt;
}
