/*
 * Builds the dependency structs of the top bars, the balance strip and the floating actions out of
 * the service container, and constructs the widgets from them. Changing state is handed over as
 * live sources, while actions are callbacks that reach a service when the widget calls them. Those
 * callbacks hold references to the container or its services, so both have to outlive the widgets.
 * The dashboard bar's struct is the largest and is put together from the smaller helpers here,
 * while the makers at the end just add the per-widget arguments.
 */
#include "app/root/top_bar_routes.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/family_card_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/dashboard_coach_mark_targets.h"
#include "app/services/account_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/utils/secure_platform.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

namespace {

// Both the dashboard bar's avatar sign-out and the staff bar's sign-out pass this reason, so
// changing the text changes what both report.
const QString kTopBarSignOutReason = u"User was log out"_s;

}  // namespace

// Taking a pointer to member lets one function serve the hide, shut-down and restart requests.
// Such a pointer has no printable name, so the name comes separately: "hideWindow" gives the log
// label "DesktopNativeBridge.hideWindow".
std::function<void()> TopBarRoutes::hostCall(GlobalsProvider& container,
                                             QCoro::Task<platform::Expected<void>> (DesktopNativeBridge::*method)(),
                                             const QString& name) {
    // The host is looked for once, when the dependencies are built; a desktop service provided
    // later does not revive an empty result. Calling an empty std::function throws, so whoever
    // receives it has to test it first.
    DesktopService* desktop = container.desktopServiceIfProvided();
    if (!desktop) return {};
    return [desktop, method, name, &container] {
        // The outer parentheses are needed because a call binds tighter than `.*`. The task goes
        // to startLogged instead of being awaited, so the callback can return void.
        startLogged((desktop->desktopNativeBridge().*method)(), container.logService(),
                    u"DesktopNativeBridge."_s + name);
    };
}

// Adapts the engine's add and remove listener pair to the LiveSource shape, where ending the
// returned subscription is what detaches the listener.
LiveSource<bool> TopBarRoutes::sessionStoppedOf(TrackingService& tracking) {
    return [&tracking](std::function<void(const std::optional<bool>&)> listener) {
        // The present flag is delivered before registration, so a new subscriber does not have to
        // wait for the first change to know the state.
        listener(tracking.sessionStopped.value());
        // The notification passes no value, so the flag is read again each time. The listener is
        // copied in because the registration outlives this call.
        const auto id =
            tracking.sessionStopped.addListener([&tracking, listener] { listener(tracking.sessionStopped.value()); });
        // Removal goes by the id from addListener and uses the captured reference, so the
        // subscription has to end while the tracking service still exists.
        return platform::Subscription([&tracking, id] { tracking.sessionStopped.removeListener(id); });
    };
}

// The underlying factory is made once and kept inside the returned function. The wrapper fixes its
// flag to false, which leaves callers with the two arguments they know.
std::function<QWidget*(const QString& avatarId, QWidget* parent)> TopBarRoutes::avatarCardFactory(GlobalsProvider& container) {
    // The parent's own card, as the child dashboard shows a child's.
    return [make = FamilyCardRoutes::childStyleCardFactory(container)](const QString& avatarId, QWidget* parent) {
        return make(avatarId, false, parent);
    };
}

MobileNewTopBarBalance::Dependencies TopBarRoutes::topBarBalance(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {.balances = liveSourceOf(hub.avatarBalances),
            .account = liveSourceOf(hub.currentAccount),
            .avatars = liveSourceOf(hub.liveAvatars)};
}

DashboardTopBar::Dependencies TopBarRoutes::dashboardTopBar(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    TrackingService& tracking = container.trackingService();
    // Hiding the window needs both macOS and a host. On another platform with a host that action
    // is empty, while shut-down and restart are still set.
    const bool desktop = SecurePlatform::isMacOS();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .sessionStopped = sessionStoppedOf(tracking),
        .toggleSession = [&tracking](
                             bool stop,
                             std::optional<QString> reason) { return tracking.toggleSession(stop, std::move(reason)); },
        .thisDeviceId = [&holder] { return holder.deviceId.currentValue(); },
        .navigateHome = [&container] { container.navigationService().navigateToDashboard(); },
        .signOutAvatar =
            [&holder] {
                // The result is dropped, so the bar gets no word of how the sign-out ended.
                auto leaving = holder.avatarSignOut(kTopBarSignOutReason);
                (void)leaving;
            },
        .hideWindow = desktop ? hostCall(container, &DesktopNativeBridge::hideWindow, u"hideWindow"_s)
                              : std::function<void()>(),
        .shutdownDevice = hostCall(container, &DesktopNativeBridge::shutdownDevice, u"shutdownDevice"_s),
        .restartDevice = hostCall(container, &DesktopNativeBridge::restartDevice, u"restartDevice"_s),
        .balance = topBarBalance(container),
        .makeAvatarCard = avatarCardFactory(container),
    };
}

DashboardFloatingActions::Dependencies TopBarRoutes::dashboardFloatingActions(GlobalsProvider& container) {
    GlobalDataHolder& holder = container.globalDataHolder();
    return {.account = liveSourceOf(container.selectedDependenciesService().currentAccount),
            .thisDeviceId = [&holder] { return holder.deviceId.currentValue(); },
            .makeHelpButton = [&container](QWidget* parent) -> QWidget* {
                // The button is built when the widget asks for it. A later call registers its own
                // button as the tour's target in place of the earlier one.
                QWidget* help = ScreenRoutes::makeAiHelpButton(container, HelpTargetScreen::ParentDashboard, parent);
                // The dashboard tour's second step points at it.
                DashboardCoachMarkTargets::current().aiChatButtonKey = help;
                return help;
            }};
}

SuperAdminTopBar::Dependencies TopBarRoutes::superAdminTopBar(GlobalsProvider& container) {
    GlobalDataHolder& holder = container.globalDataHolder();
    AccountService& accounts = container.accountService();
    return {
        .loggedUser = liveSourceOf(holder.loggedUser),
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .daysAgo = [](const QDateTime& moment) { return TimeService::daysAgo(moment); },
        .localTimeIn =
            [](const QString& zone) { return TimeService::getFamilyLocalTime(TimeService::dateTimeNow(), zone); },
        .restoreAccess = [&accounts](QString accountId) -> QCoro::Task<bool> {
            // Restoring means writing an empty value to the single field "suspendedAt". The lambda
            // is not a coroutine itself: it returns the service's task, so its own captures are
            // not needed while the write runs.
            return accounts.updateAndWait(std::move(accountId),
                                          platform::ValueMap{{u"suspendedAt"_s, platform::Value()}});
        },
        .openFamilyList =
            [&container] {
                // There may be no navigator registered, for instance after the web root has
                // cleared it; the request then does nothing.
                if (NavigatorState* navigator = container.navigationService().navigator())
                    navigator->pushNamed(u"/accounts"_s, {});
            },
        .signOut =
            [&holder] {
                auto leaving = holder.signOut({.reason = kTopBarSignOutReason});
                (void)leaving;
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
    };
}

// The avatar id is passed beside the dependencies because it belongs to this one bar, while the
// struct is filled from the container alone.
DashboardTopBar* TopBarRoutes::makeDashboardTopBar(GlobalsProvider& container, const QString& loggedAvatarId,
                                                   QWidget* parent) {
    return new DashboardTopBar(dashboardTopBar(container), loggedAvatarId, parent);
}

DashboardFloatingActions* TopBarRoutes::makeDashboardFloatingActions(GlobalsProvider& container,
                                                                     const QString& loggedAvatarId,
                                                                     const QString& pageName, QWidget* parent) {
    return new DashboardFloatingActions(dashboardFloatingActions(container), loggedAvatarId, pageName, parent);
}

SuperAdminTopBar* TopBarRoutes::makeSuperAdminTopBar(GlobalsProvider& container, SuperAdminTopBar::Form form,
                                                     QWidget* parent) {
    return new SuperAdminTopBar(superAdminTopBar(container), form, parent);
}
