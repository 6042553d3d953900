/*
 * Builds the page of one member as the parent sees it: a summary, the tab pages, and the controls
 * for session, sign-out and power. The controls are taken over from the dashboard top bar's
 * bundle, and the desktop flag decides which of them remain. The tabs receive the member's id as a
 * filter, while the summary gets its own bundle with the child card, the map and today's
 * outstanding activities. Live sources follow the state hub; the callbacks refer to the container
 * and its services, which have to outlive the page.
 */
#include "app/root/child_page_routes.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/family_card_routes.h"
#include "app/root/location_routes.h"
#include "app/root/main_page_table.h"
#include "app/root/member_time_routes.h"
#include "app/root/screen_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/routing/navigator_state.h"
#include "app/services/action_service.h"
#include "app/services/activity_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_selected_user_dashboard.h"
#include "app/ui/mobile_main/dashboard_screen/page_placeholder.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/table/table_enums.h"

using namespace Qt::StringLiterals;

namespace {

// The popPage callback compares this name with the top route, so it has to equal the name the page
// is pushed under. If the two differ, popPage returns false and the page stays.
const QString kChildPageRoute = u"/avatar-details"_s;
const QString kChildPageSignOutReason = u"User was log out"_s;

// Tabs 1 to 4: the pages of the parent's table, each given the member and the data-grid
// filter.
QWidget* makeChildPageTab(GlobalsProvider& container, int tab, const QString& avatarId, QWidget* parent) {
    // The order matters: the member's id first, then the name of the filter type. Tab 2 of member
    // "a1" thus requests "/transactions" with a list of "a1" and the name of DATA_GRID.
    const platform::Value filterPair(
        platform::ValueList{platform::Value(avatarId), platform::Value(enumName(DataFilterTypeEnum::DATA_GRID))});
    // Numbers outside 1 to 4 give nullptr, 0 included, so the caller has to be ready for no
    // widget. The summary is not made here but by makeSummary.
    switch (tab) {
    case 1: return MainPageTable::makePage(container, {u"/activities"_s, filterPair}, std::nullopt, parent);
    case 2: return MainPageTable::makePage(container, {u"/transactions"_s, filterPair}, std::nullopt, parent);
    // This tab is built directly and not through the page table, yet it takes the same filter
    // pair.
    case 3: return MemberTimeRoutes::makeAvatarProfilesTab(container, filterPair, parent);
    case 4: return MainPageTable::makePage(container, {u"/sessions"_s, filterPair}, std::nullopt, parent);
    default: return nullptr;
    }
}

}  // namespace

AvatarDetailsTabs::Dependencies ChildPageRoutes::avatarDetailsTabs(GlobalsProvider& container, bool desktop) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    ModeRuleService& modeRules = container.modeRuleService();
    ActionService& actions = container.actionService();
    const CorrectedClock& clock = container.timeService().clock();
    // This computer's controls are those of the console's top bar.
    DashboardTopBar::Dependencies bar = TopBarRoutes::dashboardTopBar(container);
    // On the desktop the top bar's avatar sign-out is kept. Elsewhere it is replaced by the
    // holder's signOut with a reason, whose result is not waited for.
    std::function<void()> signOut = bar.signOutAvatar;
    if (!desktop)
        signOut = [&holder] {
            auto leaving = holder.signOut({.reason = kChildPageSignOutReason});
            (void)leaving;
        };
    // The parts of the bar are moved out one by one, so a field added here must not read a part
    // that an earlier line has already taken. Hiding the window, shutdown and restart are left
    // empty off the desktop; session, device id and balance are taken over in both forms.
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .avatars = liveSourceOf(hub.liveAvatars),
        .modeRules = liveSourceOf(hub.liveModeRules),
        .rulesOfAvatar = &ModeRuleService::filterByAvatarId,
        .now = [&clock] { return clock.dateTimeNow(); },
        .desktop = desktop,
        .sessionStopped = std::move(bar.sessionStopped),
        .toggleSession = std::move(bar.toggleSession),
        .signedInAvatarId = [&holder]() -> std::optional<QString> {
            // Read at each call, so a change of the signed-in avatar while the page is open is
            // noticed. No avatar gives nullopt, not an empty id.
            const auto avatar = holder.loggedAvatar.currentValue();
            if (!avatar) return std::nullopt;
            return avatar->id;
        },
        .thisDeviceId = std::move(bar.thisDeviceId),
        .navigateToDashboard = [&container] { container.navigationService().navigateToDashboard(); },
        .popPage =
            [&container](const QString& avatarId) {
                NavigatorState* navigator = container.navigationService().navigator();
                if (!navigator) return false;
                // The route's argument has to be the bare id. With "a1" on top, popPage("a1") goes
                // on to the pop, while popPage("a2"), or another route pushed above, returns false
                // and leaves the stack alone.
                const auto top = navigator->currentSettings();
                // Only this page leaves, never one pushed over it.
                if (!top || top->name != kChildPageRoute || top->arguments != platform::Value(avatarId)) return false;
                // The navigator may decline, so true means that it reported a pop, not merely that
                // the right page was on top.
                return navigator->maybePop();
            },
        .signOut = std::move(signOut),
        .hideWindow = desktop ? std::move(bar.hideWindow) : std::function<void()>(),
        .shutdownDevice = desktop ? std::move(bar.shutdownDevice) : std::function<void()>(),
        .restartDevice = desktop ? std::move(bar.restartDevice) : std::function<void()>(),
        .balance = std::move(bar.balance),
        .deleteRule = [&modeRules](QString ruleId) { return modeRules.removeAndWait(std::move(ruleId)); },
        .logRuleAction =
            [&actions](const QString& reason, const QString& targetUserId) {
                actions.modeRuleAction(reason, std::nullopt, targetUserId);
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .makeSummary = [&container](const QString& avatarId, std::function<void(int)> selectTab,
                                    QWidget* parent) -> QWidget* {
            // The summary receives selectTab so that it can switch the tabs that surround it.
            return new MobileParentSelectedUserDashboard(ChildPageRoutes::summary(container), avatarId,
                                                         std::move(selectTab), parent);
        },
        .makeTabPage = [&container](int tab, const QString& avatarId,
                                    QWidget* parent) { return makeChildPageTab(container, tab, avatarId, parent); },
        .makeHelpButton = [&container](HelpTargetScreen screen, QWidget* parent) -> QWidget* {
            return ScreenRoutes::makeAiHelpButton(container, screen, parent);
        },
        .makeStaffBar = [&container](QWidget* parent) -> QWidget* {
            return TopBarRoutes::makeSuperAdminTopBar(container, SuperAdminTopBar::Form::dashboard, parent);
        },
    };
}

MobileParentSelectedUserDashboard::Dependencies ChildPageRoutes::summary(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& activities = container.activityService();
    // The nested activities bundle serves the list inside the summary, with its own sources, toast
    // and table.
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .agendas = liveSourceOf(hub.todaysAgendas),
        .account = liveSourceOf(hub.currentAccount),
        .makeChildCard = FamilyCardRoutes::childStyleCardFactory(container),
        .makeMap = [&container](const QString& avatarId,
                                QWidget* parent) { return LocationRoutes::makeAvatarMap(container, avatarId, parent); },
        .activities = {
            .activities =
                [&hub](std::function<void(const std::optional<std::vector<Activity>>&)> listener) {
                    // Adapts a stream of plain lists to a listener that takes an optional one. An
                    // empty list arrives as an optional holding zero activities, not as nullopt,
                    // so "nothing outstanding" stays distinct from "not known yet". The optional
                    // is a temporary made for the call, so the listener has to copy what it wants
                    // to keep.
                    return hub.todaysOutstandingActivitiesStream(
                        [listener = std::move(listener)](const std::vector<Activity>& open) { listener(open); });
                },
            .avatars = liveSourceOf(hub.liveAvatars),
            .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
            .rejectActivity = [&activities](Activity activity, std::optional<Avatar> approver,
                                            std::vector<Avatar> avatars) -> QCoro::Task<std::optional<QString>> {
                // This lambda is no coroutine itself; it passes the service's task on, so the
                // running task does not depend on the closure.
                return activities.rejectActivity(std::move(activity), std::move(approver), std::move(avatars));
            },
            .showToast =
                [&container](const QString& text, ToastType type) {
                    TopToast::show(container.toastOverlay(), {.text = text, .type = type});
                },
            .table = ScreenRoutes::dataTable(container),
        },
    };
}

AvatarDetailsTabs* ChildPageRoutes::makeAvatarDetailsTabs(GlobalsProvider& container, const QString& avatarId,
                                                          bool desktop) {
    // The widget is created without a parent, so the caller has to place it or take ownership.
    return new AvatarDetailsTabs(avatarDetailsTabs(container, desktop), avatarId);
}
