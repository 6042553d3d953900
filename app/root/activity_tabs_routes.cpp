/*
 * Gives the completed and scheduled activity tabs their queries, live account data and table
 * settings, and creates the tab widgets from them. Both tabs pass a callback to the activity
 * service and receive lists through it; the hub and service are captured by reference and must
 * outlive the tabs.
 */
#include "app/root/activity_tabs_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/activity_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/overlay/top_styled_toast.h"

// Avatars and account are live sources, while the selected avatar is a function that reads the
// hub's value at each call.
CompletedActivitiesTab::Dependencies ActivityTabsRoutes::completedTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& service = container.activityService();
    return {
        .completedActivities =
            [&service](const std::optional<QString>& avatarId, const CustomDateRange& range,
                       CompletedActivitiesTab::OnActivities onActivities) {
                // Nothing of the query is kept here: the callback is moved into the service and
                // the service's return value goes back to the tab.
                return service.completedActivities(avatarId, range, std::move(onActivities));
            },
        .avatars = liveSourceOf(hub.liveAvatars),
        .account = liveSourceOf(hub.currentAccount),
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .rejectActivity = [&service](Activity activity, std::optional<Avatar> approver,
                                     std::vector<Avatar> avatars) -> QCoro::Task<std::optional<QString>> {
            // This lambda only forwards the service's task and is no coroutine itself, so its
            // capture isn't needed once it has returned.
            return service.rejectActivity(std::move(activity), std::move(approver), std::move(avatars));
        },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .table = ScreenRoutes::dataTable(container),
    };
}

ScheduledActivitiesTab::Dependencies ActivityTabsRoutes::scheduledTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& service = container.activityService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .scheduledActivities =
            [&service, &holder](const std::optional<QString>& avatarId,
                                ScheduledActivitiesTab::OnActivities onActivities) {
                // The account id is read when the tab starts the stream, and a missing id is
                // passed as an empty string. A later change of account doesn't run this line again
                // by itself; the tab has to call once more.
                return service.scheduledActivitiesTableStream(
                    avatarId, holder.accountId.currentValue().value_or(QString()), std::move(onActivities));
            },
        .avatars = liveSourceOf(hub.liveAvatars),
        .account = liveSourceOf(hub.currentAccount),
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* ActivityTabsRoutes::makeCompletedTab(GlobalsProvider& container, const ActivitiesScreenArguments& arguments,
                                              QWidget* parent) {
    // The new widget belongs to its parent under Qt's ownership rules; with a null parent the
    // caller must delete it.
    return new CompletedActivitiesTab(completedTab(container), arguments, parent);
}

QWidget* ActivityTabsRoutes::makeScheduledTab(GlobalsProvider& container, const ActivitiesScreenArguments& arguments,
                                              QWidget* parent) {
    return new ScheduledActivitiesTab(scheduledTab(container), arguments, parent);
}
