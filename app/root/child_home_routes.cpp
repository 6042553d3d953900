/*
 * Builds the child's dashboard and the sheet with the child's history. The dashboard gets live
 * sources from the state hub and callbacks into the services, and the callbacks read clock,
 * manager flag and device id when called, not when the bundle is made. Its openHistory callback
 * leads to openChildActivities, which shows the history as a bottom sheet that closes on the
 * history's own request. Services and container are captured by reference and have to outlive the
 * widgets.
 */
#include "app/root/child_home_routes.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/main/globals_provider.h"
#include "app/root/balance_routes.h"
#include "app/root/child_goals_routes.h"
#include "app/root/family_card_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/services/activity_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/root/update_available_routes.h"
#include "app/utils/secure_platform.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

MobileChildStyleDashboard::Dependencies ChildHomeRoutes::childDashboard(GlobalsProvider& container,
                                                                        const QString& avatarId) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    TrackingService& tracking = container.trackingService();
    ActivityService& activities = container.activityService();
    const CorrectedClock& clock = container.timeService().clock();
    // True on macOS only. It decides hideWindow alone, while startSession also needs the container
    // to hold a desktop service: on macOS without that service hideWindow is filled and
    // startSession is empty. The shutdown and restart callbacks do not depend on it.
    const bool desktop = SecurePlatform::isMacOS();
    // A manager flag that has no value yet counts as false, so the dashboard treats the user as no
    // manager until the holder knows better.
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .account = liveSourceOf(hub.currentAccount),
        .agendas = liveSourceOf(hub.todaysAgendas),
        .todayActivities = liveSourceOf(hub.todaysActivities),
        .goals = liveSourceOf(hub.liveGoals),
        .sessionStopped = TopBarRoutes::sessionStoppedOf(tracking),
        .now = [&clock] { return clock.now(); },
        .familyNow = [&clock] { return clock.dateTimeNow(); },
        .isManager = [&holder] { return holder.isManager.currentValue().value_or(false); },
        // Only inside the host, whose screens the engine locks; three tries while the
        // selection loads.
        .startSession = desktop && container.desktopServiceIfProvided() ? std::function<void()>([&tracking] {
            // The result is dropped, so the dashboard neither waits for the start nor learns here
            // whether it worked. The session's state reaches it through the sessionStopped source
            // instead.
            auto starting = tracking.startSession(3);
            (void)starting;
        })
                                                                        : std::function<void()>(),
        .toggleSession = [&tracking](
                             bool stop,
                             std::optional<QString> reason) { return tracking.toggleSession(stop, std::move(reason)); },
        .thisDeviceId = [&holder] { return holder.deviceId.currentValue(); },
        .adminPins = [&hub] { return hub.adminPins(); },
        // The reason the action log keeps.
        .signOutAvatar =
            [&holder] {
                // This goes through avatarSignOut with a reason, whereas the signOut slot at the
                // end of the bundle calls signOut without one. Neither is waited for, so control
                // can return to the dashboard before the sign-out has finished.
                auto leaving = holder.avatarSignOut(u"User was log out"_s);
                (void)leaving;
            },
        .hideWindow = desktop ? TopBarRoutes::hostCall(container, &DesktopNativeBridge::hideWindow, u"hideWindow"_s)
                              : std::function<void()>(),
        .shutdownDevice = TopBarRoutes::hostCall(container, &DesktopNativeBridge::shutdownDevice, u"shutdownDevice"_s),
        .restartDevice = TopBarRoutes::hostCall(container, &DesktopNativeBridge::restartDevice, u"restartDevice"_s),
        .undoActivity =
            [&activities](Activity activity, std::optional<Avatar> avatar) {
                // Here the result is returned, unlike in the sign-outs, so the dashboard can
                // follow the undo to its end.
                return activities.undoActivity(std::move(activity), std::move(avatar));
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .openExchange = [&container](QWidget* from,
                                     const QString& id) { BalanceRoutes::openChildExchange(container, from, id); },
        .openHistory = [&container](QWidget* from, const QString& id) { openChildActivities(container, from, id); },
        .makeBalanceStrip = [&container](const QString& id, QWidget* parent) -> QWidget* {
            return new MobileNewTopBarBalance(TopBarRoutes::topBarBalance(container), id, TopBarStyle::DESKTOP_CHILD,
                                              parent);
        },
        .makeChildCard = [make = FamilyCardRoutes::childStyleCardFactory(container)](
                             const QString& id, QWidget* parent) { return make(id, true, parent); },
        .makeGoalsPage = [&container, avatarId](QWidget* parent) -> QWidget* {
            // The id is captured by value because the page may be made long after the caller's
            // string is gone. The neighbouring factories need no such copy, as they receive the id
            // as an argument.
            return ChildGoalsRoutes::makeChildGoalsScreen(container, avatarId, parent);
        },
        .makeUpdateAvailable = [&container](QWidget* parent) -> QWidget* {
            return UpdateAvailableRoutes::makeUpdateAvailable(container, parent);
        },
        .signOut =
            [&holder] {
                auto leaving = holder.signOut();
                (void)leaving;
            },
    };
}

MobileChildStyleDashboard* ChildHomeRoutes::makeChildDashboard(GlobalsProvider& container, const QString& avatarId,
                                                               QWidget* parent) {
    // The id is given twice, to the bundle for the goals page and to the dashboard itself. Both
    // have to be the same child, or the goals tab would show another child's goals.
    return new MobileChildStyleDashboard(childDashboard(container, avatarId), avatarId, parent);
}

MobileChildStyleActivities::Dependencies ChildHomeRoutes::childActivities(GlobalsProvider& container) {
    ActivityService& activities = container.activityService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(container.selectedDependenciesService().liveAvatars),
        .now = [&clock] { return clock.now(); },
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .completedActivities = [&activities](const QString& avatarId, const CustomDateRange& range,
                                             MobileChildStyleActivities::OnActivities onActivities)
            -> std::optional<platform::Subscription> {
            // An unbound service gives no subscription, and onActivities is then not called from
            // here. The caller has to treat nullopt as "no query is running", which differs from a
            // query that finds nothing.
            if (!activities.isBound()) return std::nullopt;
            return activities.completedActivities(avatarId, range, std::move(onActivities));
        },
    };
}

void ChildHomeRoutes::openChildActivities(GlobalsProvider& container, QWidget* from, const QString& avatarId) {
    // Made without a parent, since the sheet below takes it in as its content.
    auto* history = new MobileChildStyleActivities(childActivities(container), avatarId);
    // The popup does not exist yet at this point, so it is looked up when the signal arrives. A
    // history that sits in no popup ignores the request. With the history as context object, the
    // connection ends together with it.
    QObject::connect(history, &MobileChildStyleActivities::closeRequested, history, [history] {
        if (BlurredPopup* layer = BlurredPopup::containing(history)) layer->finish();
    });
    // The sheet's result is received and ignored, as the history has nothing to hand back to its
    // opener.
    guarded(from, PopupStack::showInModalBottomSheet(from, history), [](BlurredPopup::Result) {});
}
