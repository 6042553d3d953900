/*
 * Connects the desktop and the web main screen to the container. The desktop screen is given
 * makers for a parent shell and a child dashboard; the parent shell and the web screen both take
 * their pages from MainPageTable and share one side menu. A menu click goes to openPage, which on
 * macOS calls the navigation service and elsewhere posts a page request that the screens receive
 * through their live source. The callbacks refer to the container, so it must outlive every screen
 * made here.
 */
#include "app/root/main_screen_routes.h"

#include "app/root/badge_routes.h"
#include "app/root/balance_routes.h"
#include "app/root/child_home_routes.h"
#include "app/root/family_account_routes.h"
#include "app/root/family_card_routes.h"
#include "app/root/learning_cards_routes.h"
#include "app/root/top_bar_routes.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/dialogs/reset_password_dialog.h"
#include "app/main/app_link_service.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/main_page_table.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/services/user_service.h"
#include "app/root/update_available_routes.h"
#include "app/ui/web_url_action/one_off_action_view.h"
#include "app/utils/secure_platform.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The session of the avatar and mode selected on this computer, three tries while the
// selection loads; only inside the host, whose screens the engine locks.
void startMainScreenSession(GlobalsProvider& container) {
    // Both tests are needed: the platform alone does not tell whether a desktop service was
    // provided.
    if (!SecurePlatform::isMacOS() || !container.desktopServiceIfProvided()) return;
    // The outcome is not looked at, so a start that fails after its three tries is not reported
    // from here.
    auto starting = container.trackingService().startSession(3);
    (void)starting;
}

// Tells a missing key from an empty one: in "e=&act=a%20b" the key "e" gives an empty text, "act"
// gives "a b", and "did" gives none. Of a key that occurs twice, the first value counts.
std::optional<QString> mainScreenLinkValue(const QUrlQuery& query, const QString& key) {
    if (!query.hasQueryItem(key)) return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

}  // namespace

void MainScreenRoutes::installLockCallback(GlobalsProvider& container) {
    DesktopService* desktop = container.desktopServiceIfProvided();
    // Leaves before touching the tracking service, so without a host a callback set earlier stays
    // in place.
    if (!desktop || !SecurePlatform::isMacOS()) return;
    // Needs nothing of a screen: a lock asked for after the screen went still reaches the host.
    container.trackingService().setLockCallback([desktop](bool locked) {
        if (locked)
            desktop->desktopNativeBridge().forceLock();
        else
            desktop->desktopNativeBridge().forceUnlock();
    });
}

// The two makers receive the avatar with each call, so the screen can build a shell or a dashboard
// for whichever avatar is selected at that time. Supervision and the lock callback are handed over
// as functions and start when the screen calls them, not while this set is built.
DesktopMainScreen::Dependencies MainScreenRoutes::desktopMainScreen(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .startSupervision =
            [&container] {
                if (!SecurePlatform::isMacOS()) return;
                // The supervisor cancels its earlier timer: one supervision however many
                // main screens were made.
                if (MacOsAppsBlockerService* supervisor = container.macOsAppsBlockerServiceIfProvided())
                    supervisor->startAppsBlocker();
            },
        .installLockCallback = [&container] { installLockCallback(container); },
        .makeParentShell = [&container](const QString& avatarId, QWidget* parent) -> QWidget* {
            // The avatar goes in twice: into the dependencies, where the page, top bar and
            // floating action makers keep it, and to the shell itself. Both must be the same one,
            // or the shell would show another avatar's pages.
            return new DashboardScreenNew(dashboardScreen(container, avatarId), avatarId, parent);
        },
        .makeChildDashboard = [&container](const QString& avatarId, QWidget* parent) -> QWidget* {
            return ChildHomeRoutes::makeChildDashboard(container, avatarId, parent);
        },
        .signOut = [&holder] { return holder.signOut(); },
    };
}

DesktopMainScreen* MainScreenRoutes::makeDesktopMainScreen(GlobalsProvider& container, QWidget* parent) {
    return new DesktopMainScreen(desktopMainScreen(container), parent);
}

// The avatar id is copied into the callbacks that make the pages, the top bar and the floating
// actions, so a shell belongs to one avatar for its whole life. Another avatar needs a new shell
// with a new set of dependencies.
DashboardScreenNew::Dependencies MainScreenRoutes::dashboardScreen(GlobalsProvider& container,
                                                                   const QString& avatarId) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    AppLinkService& links = container.appLinkService();
    // What changes while the shell is open goes in as live sources; what it makes or does goes in
    // as callbacks. clearLink publishes an absent link into the same source the shell reads, so
    // whoever listens to links has to accept a value of none. Without the clearing, a link already
    // handled would remain the current one.
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .account = liveSourceOf(hub.currentAccount),
        .avatars = liveSourceOf(hub.liveAvatars),
        .user = liveSourceOf(hub.selectedUser),
        .mode = liveSourceOf(hub.selectedMode),
        .pageRequest = liveSourceOf(holder.pageRequest),
        .links = liveSourceOf(links.links),
        .clearLink = [&links] { links.links.add(std::nullopt); },
        .startSession = [&container] { startMainScreenSession(container); },
        .makePage = [&container, avatarId](
                        const GlobalDataHolder::PageRequest& request,
                        QWidget* parent) { return MainPageTable::makePage(container, request, avatarId, parent); },
        .makeSideMenu = [&container](const DashboardScreenNew::SideMenu& menu,
                                     QWidget* parent) { return makeSideMenu(container, menu, parent); },
        .makeTopBar = [&container, avatarId](QWidget* parent) -> QWidget* {
            return TopBarRoutes::makeDashboardTopBar(container, avatarId, parent);
        },
        .makeFloatingActions = [&container, avatarId](const QString& pageName, QWidget* parent) -> QWidget* {
            return TopBarRoutes::makeDashboardFloatingActions(container, avatarId, pageName, parent);
        },
        .makeUpdateAvailable = [&container](QWidget* parent) -> QWidget* {
            return UpdateAvailableRoutes::makeUpdateAvailable(container, parent);
        },
        // The root's offline bar lies under every route already.
        .makeOfflineBar = {},
        .signOut = [&holder] { return holder.signOut(); },
        .learningCardReady = HomeCardsRoutes::learningCardReady(),
        .automationEnabled = [&container] { return container.appSharedPreferences().isAutomationEnabled(); },
        .coachMarkTargetsLaidOut = [] { return HomeCardsRoutes::coachMarkTargetsLaidOut(); },
        .markUserFlag =
            [&container](const QString& userId, const QString& field) {
                // Sends a map holding only the named field, set to true: for the field "seen" that
                // is {seen: true}. The flag can be set this way but not taken back, and the result
                // of the write is not looked at.
                container.userService().update(userId, platform::ValueMap{{field, platform::Value(true)}});
            },
        .showResetPassword =
            [&container](QWidget* from, const QString& code) {
                // The dialog gets the link's code when it is made. Nothing here waits for it to
                // close, so the shell carries on underneath.
                auto showing = PopupStack::showInPopup(
                    from, new MobileResetPasswordDialog(ScreenRoutes::resetPasswordDialog(container), code));
                (void)showing;
            },
        .showOneOffAction =
            [](QWidget* from, const QUrlQuery& query) {
                // The five values are matched by position and all have the same type, so a changed
                // order would still compile and put them in the wrong fields. A key the link lacks
                // stays none, which lets the view tell it from an empty value.
                auto showing = PopupStack::showInPopup(
                    from,
                    new OneOffActionView({mainScreenLinkValue(query, u"e"_s), mainScreenLinkValue(query, u"did"_s),
                                          mainScreenLinkValue(query, u"ts"_s), mainScreenLinkValue(query, u"act"_s),
                                          mainScreenLinkValue(query, u"h"_s)}));
                (void)showing;
            },
        .pushRoute =
            [&container](const QString& route, const platform::Value& arguments) {
                // Asked for at each call, since there may be no navigator at that moment; the
                // route is then dropped, not kept for later.
                if (NavigatorState* navigator = container.navigationService().navigator())
                    navigator->pushNamed(route, arguments);
            },
        .showToast =
            [](QWidget* from, const QString& message) {
                TopToast::show(TopToast::overlayFor(from), {.text = message, .type = ToastType::ERROR});
            },
    };
}

// Opens a page by its route name in one of two ways. Outside macOS it only publishes a request,
// and the main screen that listens makes the page from MainPageTable. On macOS the name is matched
// to a method of the navigation service, so each route of MainPageTable is named here as well: a
// page added there but not here would open the dashboard from the macOS menu.
void MainScreenRoutes::openPage(GlobalsProvider& container, const QString& route) {
    if (!SecurePlatform::isMacOS()) {
        // The argument is left empty, so pages that can take one open from the menu without it.
        container.globalDataHolder().pageRequest.add(GlobalDataHolder::PageRequest(route, {}));
        return;
    }
    NavigationService& navigation = container.navigationService();
    // Pairs of a route and the method that opens it, built once. The pointer type fits only
    // methods without any parameters; one with defaulted parameters cannot stand here and has to
    // be called directly, as the routes after the loop are.
    static const std::vector<std::pair<QString, void (NavigationService::*)()>> tabs = {
        {u"/goals"_s, &NavigationService::navigateToGoals},
        {u"/account_settings"_s, &NavigationService::navigateToAccountSettings},
        {u"/avatars"_s, &NavigationService::navigateToAvatars},
        {u"/modes"_s, &NavigationService::navigateToModes},
        {u"/learning_cards"_s, &NavigationService::navigateToLearningCards},
        {u"/daily_summaries"_s, &NavigationService::navigateToDailySummaries},
        {u"/mode_rules"_s, &NavigationService::navigateToModeRules},
        {u"/surveys"_s, &NavigationService::navigateToSurveys},
        {u"/web_history"_s, &NavigationService::navigateToWebHistory},
        {u"/ideas_and_issues"_s, &NavigationService::navigateToIdeasAndIssues},
        {u"/rewards"_s, &NavigationService::navigateToRewards},
        {u"/bonuses"_s, &NavigationService::navigateToBonuses},
        {u"/app_categories"_s, &NavigationService::navigateToAppCategories},
        {u"/sessions"_s, &NavigationService::navigateToSessions},
        {u"/transactions"_s, &NavigationService::navigateToTransactions},
    };
    // The return of a void call ends the search: "/goals" runs navigateToGoals and nothing after
    // it.
    for (const auto& [name, go] : tabs)
        if (name == route) return (navigation.*go)();
    if (route == u"/activities") return navigation.navigateToActivities();
    if (route == u"/devices") return navigation.navigateToDevices();
    if (route == u"/events") return navigation.navigateToEvents();
    // Reached by "/main" and by every unknown name, in line with MainPageTable, which gives the
    // home page for both.
    navigation.navigateToDashboard();
}

// Supplies only the two callbacks that depend on the main screen, opening a page and making a
// badge; completeSideMenu takes them and returns the whole set.
MobileParentSettingsView::Dependencies MainScreenRoutes::sideMenu(GlobalsProvider& container) {
    return FamilyAccountRoutes::completeSideMenu(
        container, {.openPage = [&container](const QString& route) { openPage(container, route); },
                    .makeBadge = [&container](const QString& route, QWidget* parent) -> QWidget* {
                        // Only three routes have a badge, each counting something that waits for
                        // the parent. The others give null, so the menu must accept a row without
                        // a badge widget.
                        if (route == u"/activities")
                            return BadgeRoutes::makeActivitiesWaitingApprovalBadge(container, parent);
                        if (route == u"/goals")
                            return BadgeRoutes::makeUnlockedGoalsWaitingApprovalBadge(container, parent);
                        if (route == u"/surveys") return BadgeRoutes::makeSurveysToVoteBadge(container, parent);
                        return nullptr;
                    }});
}

QWidget* MainScreenRoutes::makeSideMenu(GlobalsProvider& container, const DashboardScreenNew::SideMenu& menu,
                                        QWidget* parent) {
    // The account, staff flag, collapsed state and selected route are taken from `menu` as they
    // are at this call.
    return new MobileParentSettingsView(sideMenu(container),
                                        {.accountId = menu.accountId,
                                         .isSuperAdmin = menu.isSuperAdmin,
                                         .collapsed = menu.collapsed,
                                         .selectedRoute = menu.selectedRoute},
                                        parent);
}

// The web screen shares the page table and side menu with the parent shell but has no avatar: its
// pages are made with none, so the home page gets an empty id. The build's type and version are
// read once, as they cannot change while the app runs. Its way back to the dashboard is openPage
// with "/main", which outside macOS posts that name as a request; the table has no such row and so
// gives the home page.
WebMainScreen::Dependencies MainScreenRoutes::webMainScreen(GlobalsProvider& container) {
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .loggedAvatar = liveSourceOf(holder.loggedAvatar),
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .pageRequest = liveSourceOf(holder.pageRequest),
        // The web's home page has no avatar.
        .makePage = [&container](const GlobalDataHolder::PageRequest& request,
                                 QWidget* parent) { return MainPageTable::makePage(container, request, {}, parent); },
        .makeSideMenu = [&container](const DashboardScreenNew::SideMenu& menu,
                                     QWidget* parent) { return makeSideMenu(container, menu, parent); },
        .makeStaffBar = [&container](QWidget* parent) -> QWidget* {
            return TopBarRoutes::makeSuperAdminTopBar(container, SuperAdminTopBar::Form::family, parent);
        },
        .navigateToDashboard = [&container] { openPage(container, u"/main"_s); },
        .signOut = [&holder] { return holder.signOut({.reason = u"User was log out"_s}); },
        .production = AppSharedPreferences::isProd(),
        .buildType = AppSharedPreferences::buildType(),
        .version = AppSharedPreferences::appVersion(),
    };
}

WebMainScreen* MainScreenRoutes::makeWebMainScreen(GlobalsProvider& container, QWidget* parent) {
    // Qt's parent owns the screen; with a null parent the caller has to delete it.
    return new WebMainScreen(webMainScreen(container), parent);
}
