/*
 * Connects the activities screen to the services of the GlobalsProvider by filling its
 * dependencies with live sources and callbacks. makeActivitiesPage builds the widget from
 * activitiesPage, which uses activitiesRoutesAgenda both for the general agenda and for a single
 * avatar's; the two differ in where their activities come from. Approvals from either agenda run
 * through activitiesRoutesApprove. The callbacks keep references to the container and its
 * services, so these must outlive the screen.
 */
#include "app/root/activities_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/activity_tabs_routes.h"
#include "app/root/app_rating_routes.h"
#include "app/root/badge_routes.h"
#include "app/root/screen_routes.h"
#include "app/root/template_catalogue_routes.h"
#include "app/services/activity_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/overlay/top_styled_toast.h"

namespace {

std::function<void(const QString&, ToastType)> activitiesRoutesToast(GlobalsProvider& container) {
    // The overlay is asked for at each toast, not when the callback is made.
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

// As stored: its count and bonuses stay, the approver is the adult at the console. Each
// approval then runs the rating step, as every approval screen does.
QCoro::Task<std::optional<QString>> activitiesRoutesApprove(GlobalsProvider& container, Activity activity) {
    // The activity is taken by value, so the coroutine owns it across suspensions; the container
    // is only referenced and must still exist when the task resumes.
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    // The avatar, bonuses, account and role are read here, before the first suspension, so a
    // selection made while the approval runs does not change what was asked for. Apart from the
    // selected avatar, an absent value becomes an empty list, empty text or false.
    auto approving = container.activityService().approveActivity(
        std::move(activity), hub.selectedAvatar.currentValue(),
        hub.liveBonuses.currentValue().value_or(std::vector<Bonus>{}),
        holder.accountId.currentValue().value_or(QString()), holder.isManager.currentValue().value_or(false),
        hub.liveAvatars.currentValue().value_or(std::vector<Avatar>{}));
    std::optional<QString> failure = co_await std::move(approving);
    // No text means success, so a failed approval skips the rating step. The caller gets its
    // result only after that step has finished.
    if (!failure) {
        auto rating = AppRatingRoutes::afterApproval(container, container.toastOverlay(), 1);
        co_await std::move(rating);
    }
    co_return failure;
}

TodayActivitiesTable::Dependencies activitiesRoutesAgenda(GlobalsProvider& container,
                                                          LiveSource<std::vector<Activity>> activities) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& service = container.activityService();
    return {
        .activities = std::move(activities),
        .avatars = liveSourceOf(hub.liveAvatars),
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .rejectActivity = [&service](Activity activity, std::optional<Avatar> approver,
                                     std::vector<Avatar> avatars) -> QCoro::Task<std::optional<QString>> {
            // Hands on the service's task without awaiting it, so the lambda is no coroutine and
            // its captures need not survive a suspension. Unlike approval, rejection takes the
            // approver and the avatars from its caller and runs no rating step.
            return service.rejectActivity(std::move(activity), std::move(approver), std::move(avatars));
        },
        .showToast = activitiesRoutesToast(container),
        .table = ScreenRoutes::dataTable(container),
        .approveActivity = [&container](Activity activity) {
            // The container is passed on as a parameter, so the running coroutine does not depend
            // on this lambda staying alive.
            return activitiesRoutesApprove(container, std::move(activity));
        },
    };
}

}  // namespace

// The sources built with liveSourceOf hand the screen live values, while selectedAvatar and
// isManager are callbacks that read the current value at each call. A role not yet known counts as
// not a manager.
ActivitiesScreenMobileWeb::Dependencies ActivitiesRoutes::activitiesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& service = container.activityService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .account = liveSourceOf(hub.currentAccount),
        .avatars = liveSourceOf(hub.liveAvatars),
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .isManager = [&holder] { return holder.isManager.currentValue().value_or(false); },
        .agenda = activitiesRoutesAgenda(
            container,
            [&hub](std::function<void(const std::optional<std::vector<Activity>>&)> listener) {
                // Subscribes only when the screen calls this source with its listener. The stream
                // delivers a plain list and the listener takes an optional one, so the inner
                // lambda adapts the call; an empty list therefore arrives as a present value, not
                // as none.
                return hub.todaysOutstandingActivitiesStream(
                    [listener = std::move(listener)](const std::vector<Activity>& open) { listener(open); });
            }),
        .memberAgenda =
            [&container, &service, &holder](const QString& avatarId) {
                // Each call builds a separate set of dependencies for one avatar. The id is
                // captured by value because the source may be called after this function has
                // returned and its reference parameter is gone.
                return activitiesRoutesAgenda(
                    container, [&service, &holder,
                                avatarId](std::function<void(const std::optional<std::vector<Activity>>&)> listener) {
                        // The account is read when the source is called, not when the page is
                        // wired; without one the service gets empty text.
                        return service.todayAgenda(
                            avatarId, holder.accountId.currentValue().value_or(QString()), false,
                            [listener = std::move(listener)](const ActivityService::Activities& agenda) {
                                listener(agenda);
                            });
                    });
            },
        .showToast = activitiesRoutesToast(container),
        .makeWaitingBadge = [&container](QWidget* parent) -> QWidget* {
            return BadgeRoutes::makeActivitiesWaitingApprovalBadge(container, parent);
        },
        .makeCompletedTab = [&container](const ActivitiesScreenArguments& arguments, QWidget* parent) -> QWidget* {
            return ActivityTabsRoutes::makeCompletedTab(container, arguments, parent);
        },
        .makeScheduledTab = [&container](const ActivitiesScreenArguments& arguments, QWidget* parent) -> QWidget* {
            return ActivityTabsRoutes::makeScheduledTab(container, arguments, parent);
        },
        .makeCatalogueTab = [&container](const ActivitiesScreenArguments& arguments,
                                         QWidget* parent) -> QWidget* {
            return TemplateCatalogueRoutes::makeCatalogueTab(container, arguments, parent);
        },
    };
}

// Builds the arguments in the stored form that makeActivitiesPage reads back with fromValue, with
// the filter preset to this avatar.
platform::Value ActivitiesRoutes::reminderArguments(const QString& avatarId) {
    ActivitiesScreenArguments arguments;
    arguments.avatarFilter =
        ActivitiesScreenArguments::AvatarFilter{.avatarId = avatarId, .type = DataFilterTypeEnum::DATA_GRID};
    return arguments.toValue();
}

QWidget* ActivitiesRoutes::makeActivitiesPage(GlobalsProvider& container, const platform::Value& arguments,
                                              QWidget* parent) {
    // By Qt's rules a parent deletes the page along with its other children; with a null parent
    // the caller has to delete it.
    return new ActivitiesScreenMobileWeb(activitiesPage(container), ActivitiesScreenArguments::fromValue(arguments),
                                         parent);
}
