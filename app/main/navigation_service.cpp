/*
 * Sends route changes to the navigator that setNavigator has stored, and does so only while that
 * navigator's widget exists. The navigating methods get it through live(), which checks the
 * guarded widget before handing out the raw pointer. The tab navigations all run through
 * tabNavigate, which either posts a page request to a main screen already up or replaces the whole
 * stack. Several of the moves also require macOS and do nothing elsewhere.
 */
#include "app/main/navigation_service.h"

#include "app/main/globals_provider.h"
#include "app/services/global_data_holder.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"

#include <QStringList>

using namespace Qt::StringLiterals;

NavigationService& NavigationService::instance() { return ProcessState::current().get<NavigationService>(); }

bool NavigationService::isMainScreenRoute(const QString& name) {
    // Names are matched whole and by case: "/main" is in, "/main/" is not. Each route given to
    // tabNavigate has to be listed here, or tabNavigate would not recognise the main screen it has
    // built and would replace the stack again on the next move.
    static const QStringList routes = {
        u"/main"_s,       u"/activities"_s,       u"/goals"_s,           u"/transactions"_s,     u"/sessions"_s,
        u"/avatars"_s,    u"/devices"_s,          u"/modes"_s,           u"/app_categories"_s,   u"/rewards"_s,
        u"/bonuses"_s,    u"/ideas_and_issues"_s, u"/web_history"_s,     u"/surveys"_s,          u"/learning_cards"_s,
        u"/mode_rules"_s, u"/events"_s,           u"/daily_summaries"_s, u"/account_settings"_s,
    };
    return routes.contains(name);
}

void NavigationService::setNavigator(NavigatorState* navigator, GlobalDataHolder* holder) {
    navigator_ = navigator;
    // A null navigator clears all three fields, so a holder passed along with it is not kept
    // either.
    holder_ = navigator ? holder : nullptr;
    // The QPointer turns null by itself when the widget is destroyed, even if nobody has called
    // setNavigator with null first.
    widget_ = navigator ? navigator->navigatorWidget() : nullptr;
}

// The raw navigator_ keeps its old address after the widget is gone, so other methods must come
// through here instead of reading it directly.
NavigatorState* NavigationService::live() const { return widget_ ? navigator_ : nullptr; }

NavigatorState* NavigationService::navigator() const { return live(); }

QWidget* NavigationService::context() const { return widget_.data(); }

GlobalDataHolder* NavigationService::globalDataHolder() const {
    // holder_ is a plain pointer that does not notice the end of its object, so it is handed out
    // only while the navigator's widget lives.
    if (!widget_) return nullptr;
    if (holder_) return holder_;
    // Without a stored holder the nearest provider wins, searched from the navigator's own widget
    // upwards through its parents.
    for (QWidget* up = widget_.data(); up; up = up->parentWidget())
        if (auto* container = qobject_cast<GlobalsProvider*>(up)) return &container->globalDataHolder();
    return nullptr;
}

std::optional<RouteSettings> NavigationService::getCurrentRouteSettings() const {
    NavigatorState* navigator = live();
    if (!navigator) return std::nullopt;
    return navigator->currentSettings();
}

std::optional<QString> NavigationService::getCurrentRoute() const {
    const auto settings = getCurrentRouteSettings();
    if (!settings) return std::nullopt;
    return settings->name;
}

bool NavigationService::replaceTo(const QString& name) {
    NavigatorState* navigator = live();
    if (!navigator) return false;
    // No macOS test is made here, unlike in navigateToSplash and the tab navigations.
    return navigator->replaceAll(name, {});
}

void NavigationService::popUntilFirst() {
    if (NavigatorState* navigator = live()) navigator->popUntilFirst();
}

void NavigationService::navigateToSplash() {
    NavigatorState* navigator = live();
    if (!navigator || !SecurePlatform::isMacOS()) return;
    navigator->replaceAll(u"/"_s, {});
}

void NavigationService::navigateToAvatarDetails(const QString& avatarId, bool openNotificationSettings) {
    (void)openNotificationSettings;
    NavigatorState* navigator = live();
    if (!navigator) return;
    const auto top = navigator->currentSettings();
    // Name and argument must both match: with the page of avatar a on top, a request for a does
    // nothing, while one for b pushes another page above it.
    if (top && top->name == u"/avatar-details" && top->arguments == platform::Value(avatarId)) return;
    if (!SecurePlatform::isMacOS()) return;
    navigator->pushNamed(u"/avatar-details"_s, platform::Value(avatarId));
}

void NavigationService::tabNavigate(const QString& route, const platform::Value& arguments) {
    NavigatorState* navigator = live();
    if (!navigator || !SecurePlatform::isMacOS()) return;
    GlobalDataHolder* holder = globalDataHolder();
    // A request only reaches a main screen that is on the navigator: without one (the
    // start, after a sign-out) the main screen is built on the page asked for.
    const bool mainScreenUp =
        navigator->anyRoute([](const RouteSettings& settings) { return isMainScreenRoute(settings.name); });
    // The request path needs a holder to post to, a request value already in its stream and a main
    // screen route somewhere on the stack. If one of these is lacking, the page is built afresh:
    // with only /avatar-details on the stack, a move to /goals replaces it.
    if (!holder || !holder->pageRequest.currentValue() || !mainScreenUp) {
        navigator->replaceAll(route, arguments);
        return;
    }
    // The stack is not touched on this path, so this method does not pop routes that lie above the
    // main screen.
    holder->pageRequest.add(GlobalDataHolder::PageRequest(route, arguments));
}

void NavigationService::navigateToDashboard() { tabNavigate(u"/main"_s, {}); }
void NavigationService::navigateToActivities(const platform::Value& arguments) {
    tabNavigate(u"/activities"_s, arguments);
}
void NavigationService::navigateToGoals() {
    // The goals page on its first inner tab.
    tabNavigate(u"/goals"_s, platform::Value(platform::ValueMap{{u"initialInnerTabIndex"_s, platform::Value(0)}}));
}
void NavigationService::navigateToEvents(const platform::Value& arguments) { tabNavigate(u"/events"_s, arguments); }
void NavigationService::navigateToDevices(const platform::Value& arguments) { tabNavigate(u"/devices"_s, arguments); }
void NavigationService::navigateToAccountSettings() { tabNavigate(u"/account_settings"_s, {}); }
void NavigationService::navigateToAvatars() { tabNavigate(u"/avatars"_s, {}); }
void NavigationService::navigateToModes() { tabNavigate(u"/modes"_s, {}); }
void NavigationService::navigateToLearningCards() { tabNavigate(u"/learning_cards"_s, {}); }
void NavigationService::navigateToDailySummaries() { tabNavigate(u"/daily_summaries"_s, {}); }
void NavigationService::navigateToModeRules() { tabNavigate(u"/mode_rules"_s, {}); }
void NavigationService::navigateToSurveys() { tabNavigate(u"/surveys"_s, {}); }
void NavigationService::navigateToWebHistory() { tabNavigate(u"/web_history"_s, {}); }
void NavigationService::navigateToIdeasAndIssues() { tabNavigate(u"/ideas_and_issues"_s, {}); }
void NavigationService::navigateToRewards() { tabNavigate(u"/rewards"_s, {}); }
void NavigationService::navigateToBonuses() { tabNavigate(u"/bonuses"_s, {}); }
void NavigationService::navigateToAppCategories() { tabNavigate(u"/app_categories"_s, {}); }
void NavigationService::navigateToSessions() { tabNavigate(u"/sessions"_s, {}); }
void NavigationService::navigateToTransactions() { tabNavigate(u"/transactions"_s, {}); }
