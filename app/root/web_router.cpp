/*
 * Turns a route name into the page to show. The name is split into path and query, the selection
 * in the query is published to the data holder, and the path is then matched against the branches
 * in order, with the splash page as the last resort. State is published at once, while widgets are
 * made later by the builder inside the returned route. Those builders therefore capture copies of
 * link values and a pointer to the container, which must outlive them.
 */
#include "app/root/web_router.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/back_office_routes.h"
#include "app/root/child_page_routes.h"
#include "app/root/family_account_routes.h"
#include "app/root/icon_routes.h"
#include "app/root/main_screen_routes.h"
#include "app/root/member_settings_routes.h"
#include "app/root/screen_routes.h"
#include "app/root/staff_page_table.h"
#include "app/root/top_bar_routes.h"
#include "app/root/web_screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/html_utils.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/ui/confirmation_email/confirmation_email_view.h"
#include "app/ui/desktop_apple_login/desktop_apple_login_view.h"
#include "app/ui/desktop_google_login/desktop_google_login_view.h"
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/ui/mobile_get_started/onboarding_view.h"
#include "app/ui/mobile_main/web_main_screen.h"
#include "app/ui/qrcode_education/qr_code_education.h"
#include "app/ui/splash/web_splash_view.h"
#include "app/ui/super_admin/super_admin_dashboard_view.h"
#include "app/ui/web_get_started/onboarding_finish_web.h"
#include "app/ui/web_url_action/one_off_action_view.h"

#include <QLabel>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The parsed route name: its path and query (the hand-off value "dt" left out).
struct WebLink {
    QString path;
    QUrlQuery query;
    // Kept apart from `query`, so that code rebuilding the name or copying arguments from the
    // query cannot pick it up.
    std::optional<QString> handOff;

    std::optional<QString> value(const QString& key) const {
        // Absent and empty differ: without the key "a" the result is none, while "?a=" gives an
        // empty text.
        if (!query.hasQueryItem(key)) return std::nullopt;
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }
    // The name the route keeps: never the hand-off value, which is a sign-in secret.
    QString routeName() const {
        // For "/auth?dt=x&signup=true" the name is "/auth?signup=true"; for "/auth?dt=x" it is
        // plain "/auth", without a dangling question mark.
        const QString rest = query.toString(QUrl::FullyEncoded);
        return rest.isEmpty() ? path : path + u'?' + rest;
    }
};

WebLink parseWebLink(const QString& name) {
    const QUrl url(name);
    WebLink link{url.path(), QUrlQuery(url), std::nullopt};
    // The first "dt" is the one used, but all of them are removed, so a repeated key leaves no
    // copy in the query.
    if (link.query.hasQueryItem(u"dt"_s)) {
        link.handOff = link.query.queryItemValue(u"dt"_s, QUrl::FullyDecoded);
        link.query.removeAllQueryItems(u"dt"_s);
    }
    return link;
}

// Staff may open any account. Others need a logged user and either the account already selected or
// one listed in that user's accounts map, so without a logged user the answer is no.
bool webAccountAllowed(const GlobalDataHolder& holder, const QString& account) {
    if (holder.isSuperAdmin.currentValue().value_or(false)) return true;
    if (holder.accountId.currentValue() == account && holder.loggedUser.currentValue()) return true;
    const auto& user = holder.loggedUser.currentValue();
    return user && user->accountsMap.find(account) != nullptr;
}

// A link's selection keys choose what the page shows. An account that is not the
// signed-in person's would lead only to permission errors (and so a sign-out): such a
// link selects nothing.
void selectFromWebLink(const WebLink& link, GlobalDataHolder& holder) {
    // A link without "a" skips this check, keeps the current account and still applies the other
    // keys.
    if (const auto account = link.value(u"a"_s)) {
        if (!webAccountAllowed(holder, *account)) {
            LogService::instance().warnN(
                u"A link chose an account that is not the signed-in person's; its selection is ignored"_s,
                platform::ValueMap{{u"methodName"_s, platform::Value(u"generateRoute"_s)},
                                   {u"route"_s, platform::Value(link.path)}});
            return;
        }
        holder.accountId.add(*account);
    }
    // Missing keys are published as none, which clears the earlier choice. For example, a link
    // with just "d" sets the device and empties the profile, user and avatar.
    holder.profileId.add(link.value(u"p"_s));
    holder.deviceId.add(link.value(u"d"_s));
    holder.userId.add(link.value(u"u"_s));
    holder.avatarId.add(link.value(u"av"_s));
}

// The page arguments a parent page takes from its link, as texts.
platform::Value webPageArguments(const WebLink& link, const QStringList& keys) {
    platform::ValueMap arguments;
    // A missing key is left out instead of being stored empty. Values stay texts:
    // "initialInnerTabIndex=2" arrives as "2", not as a number.
    for (const QString& key : keys)
        if (const auto value = link.value(key)) arguments.insert(key, platform::Value(*value));
    return platform::Value(std::move(arguments));
}

QWidget* webSpinnerPage() {
    auto* spinner = new QLabel();
    spinner->setObjectName(u"tid_web_spinner"_s);
    spinner->setAccessibleName(u"Loading"_s);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setMinimumSize(50, 50);
    return spinner;
}

QWidget* webParentPage(GlobalsProvider& container, const QString& path, platform::Value arguments) {
    // The request is published before the main screen is built, so the screen can find its page
    // and arguments from the start.
    container.globalDataHolder().pageRequest.add(GlobalDataHolder::PageRequest(path, std::move(arguments)));
    return MainScreenRoutes::makeWebMainScreen(container, nullptr);
}

// The match is exact: "True", "1" or a missing key all count as false.
bool webSignUpFlag(const std::optional<QString>& text) { return text && *text == u"true"; }

}  // namespace

Navigator::Route WebRouter::generateRoute(const RouteSettings& settings, GlobalsProvider& container) {
    const WebLink link = parseWebLink(settings.name);
    // A sheet over the page on top: the page, its path and its selection stay.
    if (link.path == u"/mobile_avatar_settings") return MemberSettingsRoutes::route(container, settings);
    GlobalDataHolder& holder = container.globalDataHolder();
    // The selection goes out before the path, so a listener on the path already sees the link's
    // selection.
    selectFromWebLink(link, holder);
    holder.routePath.add(link.path);
    // Clears the previous page's request. A parent page publishes its own later, when its builder
    // runs.
    holder.pageRequest.add(std::nullopt);

    const RouteSettings named{link.routeName(), settings.arguments};
    const QString& path = link.path;
    // `named` is captured by reference, which holds because this helper is used only inside this
    // call; the Route receives its own copy.
    auto route = [&named](std::function<QWidget*()> build) { return Navigator::Route{named, std::move(build)}; };

    if (path == u"/") return route(webSpinnerPage);
    if (path == u"/web_mobile_account_settings") {
        GlobalsProvider* provider = &container;
        return route([provider] { return FamilyAccountRoutes::makeAccountSettingsPage(*provider, {}, nullptr); });
    }
    GlobalsProvider* screens = &container;
    // The desktop's sign-in page with its services; its controls carry their element ids.
    if (path == u"/auth")
        return route([screens, signUp = webSignUpFlag(link.value(u"signup"_s)), handOff = link.handOff,
                      uuid = link.value(u"uuid"_s)] {
            // The hand-off value comes straight from the parsed link, since the route's name no
            // longer contains it.
            return new AuthView(ScreenRoutes::authView(*screens), signUp, handOff, uuid);
        });
    if (path == u"/onboarding")
        return route([screens] { return ScreenRoutes::makeOnboardingView(*screens, u"/onboarding-finish"_s, nullptr); });
    if (path == u"/onboarding-finish")
        return route([screens] { return new OnboardingFinishWeb(WebScreenRoutes::onboardingFinishWeb(*screens)); });
    if (path == u"/open-settings-notifications") {
        GlobalsProvider* provider = &container;
        return route([provider] { return ScreenRoutes::makeRedirectToSettingsNotifications(*provider, nullptr); });
    }
    // The pages a browser shows are HTML of the back end's host: these routes open theirs there.
    auto inBrowser = [screens, page = QUrl(AppSharedPreferences::baseUrl() + u"/#"_s + named.name)](QWidget* shown) {
        // Runs when the page is built, so generating the route alone opens no browser. The widget
        // is still returned because the navigator needs a page to show. The address is the base
        // URL, "/#" and the route name without its hand-off value.
        screens->htmlUtils().launchUrl(page);
        return shown;
    };
    if (path == u"/one-off-action")
        return route([arguments = OneOffActionView::Arguments{
                          link.value(u"e"_s), link.value(u"did"_s), link.value(u"ts"_s), link.value(u"act"_s),
                          link.value(u"h"_s)},
                      inBrowser] { return inBrowser(new OneOffActionView(arguments)); });
    // A missing uuid becomes an empty text for this view and the next one, whereas the email
    // confirmation view receives none.
    if (path == u"/desktop_google_login")
        return route([uuid = link.value(u"uuid"_s).value_or(QString()), inBrowser] {
            return inBrowser(new DesktopGoogleLoginView(uuid));
        });
    if (path == u"/desktop_apple_login")
        return route([uuid = link.value(u"uuid"_s).value_or(QString()), inBrowser] {
            return inBrowser(new DesktopAppleLoginView(uuid));
        });
    if (path == u"/confirm_email_route")
        return route([uuid = link.value(u"uuid"_s), innerVerify = link.value(u"inner_verify"_s), inBrowser] {
            return inBrowser(new ConfirmationEmailView(uuid, innerVerify));
        });
    if (path == u"/qr_code_education") return route([inBrowser] { return inBrowser(new QRCodeEducation()); });

    // Lists which query keys a page may take as arguments; other keys in the link do not reach it.
    // To give a page a new link argument, add its key here.
    static const std::vector<std::pair<QString, QStringList>> pageKeys = {
        {u"/activities"_s, {u"defaultStatusFilter"_s}},
        {u"/goals"_s, {u"initialInnerTabIndex"_s}},
        {u"/devices"_s, {u"redirectDeviceId"_s, u"healthFilter"_s, u"scrollToBottom"_s, u"timezoneMismatch"_s}},
        {u"/events"_s, {u"filterByDeviceId"_s}},
    };
    // Tried before the general main-screen branch, which passes no arguments. They are gathered
    // now, while the link exists, and captured by value for the later build.
    for (const auto& [page, keys] : pageKeys)
        if (path == page)
            return route([screens, path, arguments = webPageArguments(link, keys)] {
                return webParentPage(*screens, path, arguments);
            });
    if (NavigationService::isMainScreenRoute(path))
        return route([screens, path] { return webParentPage(*screens, path, {}); });

    if (path == u"/avatar-details") {
        const auto avatar = link.value(u"av"_s);
        // Without an avatar there is no page to show: the start page instead.
        if (!avatar) {
            LogService::instance().warnN(u"The per-child page needs an avatar id"_s,
                                         platform::ValueMap{{u"methodName"_s, platform::Value(u"generateRoute"_s)}});
            return route([screens] { return new WebSplashView(WebScreenRoutes::webSplashView(*screens)); });
        }
        return route([screens, avatarId = *avatar] {
            return ChildPageRoutes::makeAvatarDetailsTabs(*screens, avatarId, false);
        });
    }
    // The tab texts go on as optionals, so a link without them leaves the choice of tab to the
    // dashboard.
    if (StaffPageTable::isStaffRoute(path))
        return route([screens, tab = link.value(u"system_config_tab"_s), testingTab = link.value(u"testing_tab"_s),
                      releasesTab = link.value(u"releases_tab"_s)] {
            return BackOfficeRoutes::makeDashboard(*screens, tab, testingTab, releasesTab);
        });
    // A path that no branch took ends here; "/splash" has no branch of its own in this function.
    return route([screens] { return new WebSplashView(WebScreenRoutes::webSplashView(*screens)); });
}
