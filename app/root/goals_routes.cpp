/*
 * Connects the goals page and the goal editor to the services: lists come from the state hub,
 * writes go to the goal services and messages to the toast overlay. The page opens the editor
 * through a callback that leads to openGoalDialog, so it needs to know nothing of what the editor
 * uses. Write callbacks return the service's task, which lets the page or dialog wait for the
 * outcome. The container and its services are captured by reference and must outlive both.
 */
#include "app/root/goals_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/badge_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/goal_service.h"
#include "app/services/image_gallery_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/stemmer_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/widget/overlay/top_styled_toast.h"

namespace {

std::function<void(const QString&, ToastType)> goalsRoutesToast(GlobalsProvider& container) {
    // The overlay is asked for when a message is shown, not when the callback is made. The page
    // and the editor both use this helper.
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

QCoro::Task<std::optional<QString>> goalsRoutesFindPicture(ImageGalleryService& gallery, QString name) {
    // The gallery is searched by the stemmed form of the name, not by the words as typed.
    auto finding = gallery.findBestMatch(StemmerService::instance().stem(name));
    const std::optional<ImageGalleryPicture> found = co_await std::move(finding);
    // A picture whose address is empty or holds only spaces counts as not found, so the dialog is
    // not given an address that leads nowhere.
    if (!found || found->url.trimmed().isEmpty()) co_return std::nullopt;
    co_return found->url;
}

}  // namespace

GoalDialog::Dependencies GoalsRoutes::goalDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GoalService& goals = container.goalService();
    ImageGalleryService& gallery = container.imageGalleryService();
    // The save callback takes two goals: the edited one and, if there is one, the goal as it was
    // read before the edit. Both are moved on to the service.
    GoalDialog::Dependencies dependencies{
        .avatars = liveSourceOf(hub.liveAvatars),
        .goals = liveSourceOf(hub.liveGoals),
        .isSuperAdmin = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .pickImage = {},
        .findPicture = [&gallery](QString name) { return goalsRoutesFindPicture(gallery, std::move(name)); },
        .save = [&goals](Goal goal,
                         std::optional<Goal> asRead) { return goals.updateAndWait(std::move(goal), std::move(asRead)); },
        .remove = [&goals](QString id) { return goals.removeAndWait(std::move(id)); },
        .showToast = goalsRoutesToast(container),
    };
    // Without a picture picker the picture cannot be changed.
    if (Openers::current().imagePicker)
        dependencies.pickImage = [](QWidget* from, std::optional<QString> currentUrl, QString searchText) {
            // The opener is looked up again when the user picks, so the picker registered at that
            // time is used. The check above runs only once, when the dependencies are built, so a
            // picker must stay registered while the dialog is open.
            return Openers::current().imagePicker(from,
                                                  {.currentUrl = std::move(currentUrl), .searchText = searchText});
        };
    return dependencies;
}

GoalsScreenMobileWeb::Dependencies GoalsRoutes::goalsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UnlockedGoalService& requests = container.unlockedGoalService();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .goals = liveSourceOf(hub.liveGoals),
        .unlockedGoals = liveSourceOf(hub.liveUnlockedGoals),
        .selectedAvatarId = [&hub]() -> std::optional<QString> {
            // Only the id is copied out; the reference to the hub's value is not kept beyond this
            // call.
            const std::optional<Avatar>& selected = hub.selectedAvatar.currentValue();
            if (!selected) return std::nullopt;
            return selected->id;
        },
        .table = ScreenRoutes::dataTable(container),
        .openEditor = [&container](QWidget* from, Goal goal) { return openGoalDialog(container, from, std::move(goal)); },
        .approve = [&requests](QString id) { return requests.approveUnlockedGoal(std::move(id)); },
        .reject =
            [&requests](QString id, std::optional<QString> by) {
                // The second argument may be nullopt, and it is passed to the service unchanged.
                return requests.rejectUnlockedGoal(std::move(id), std::move(by));
            },
        .provide = [&requests](QString id) { return requests.provideUnlockedGoal(std::move(id)); },
        .undo = [&requests](QString id) { return requests.undoProvidedGoal(std::move(id)); },
        .waitingBadge = [&container](QWidget* parent) -> QWidget* {
            return BadgeRoutes::makeUnlockedGoalsWaitingApprovalBadge(container, parent);
        },
        .showToast = goalsRoutesToast(container),
    };
}

QWidget* GoalsRoutes::makeGoalsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent) {
    // The untyped request arguments are turned into the page's own argument type here, before the
    // page is built.
    return new GoalsScreenMobileWeb(goalsPage(container), GoalsScreenArguments::fromValue(arguments), parent);
}

QCoro::Task<std::optional<bool>> GoalsRoutes::openGoalDialog(GlobalsProvider& container, QWidget* from, Goal goal) {
    // The dependencies are built at each opening, so whether the picture can be changed is decided
    // anew for each dialog.
    return GoalDialog::open(from, std::move(goal), goalDialog(container));
}
