/*
 * Assembles the parent's home page from the service container. parentHome gathers the page's
 * sources and draws on the other builders for the member cards, the device and PIN warnings and
 * the two approval lists. The warnings' dependencies are filled in at once, while the cards, the
 * approval lists and the family map are given as factories that take a parent widget. Reads go to
 * the hub, writes go to the user, activity and goal services, and messages go to one kind of toast
 * callback. The callbacks refer to the container or its services, which must outlive the page.
 */
#include "app/root/home_routes.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/learning_cards_routes.h"
#include "app/root/location_routes.h"
#include "app/root/parent_card_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/activity_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/services/user_service.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const QString&, ToastType)> homeRoutesToast(GlobalsProvider& container) {
    // The overlay is looked up for each message, so building the callback does not need it yet.
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

std::vector<Avatar> homeRoutesAvatars(SelectedDependenciesService& hub) {
    // While the hub has no list, the result is an empty vector, so callers cannot tell "not
    // loaded" from "no members". The list is copied, so it does not change under a caller that
    // keeps it.
    return hub.liveAvatars.currentValue().value_or(std::vector<Avatar>());
}

}  // namespace

std::function<QWidget*(const QString& avatarId, QWidget* parent)> HomeRoutes::memberCardFactory(GlobalsProvider& container) {
    // The returned function is set in every case and makes a new card at each call. It keeps a
    // reference to the container.
    return [&container](const QString& avatarId, QWidget* parent) -> QWidget* {
        return ParentCardRoutes::makeFullStyledCard(container, avatarId, parent);
    };
}

DeviceWarningCard::Dependencies HomeRoutes::deviceWarnings(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .now = [] { return TimeService::now(); },
        .thisDeviceId = [&hub]() -> std::optional<QString> {
            // The hub's selected device stands for this device here. With none selected the answer
            // is nullopt, and it is read again at each call.
            const auto& device = hub.selectedDevice.currentValue();
            return device ? std::optional<QString>(device->id) : std::nullopt;
        },
        .navigateToDevices =
            [&container](const platform::Value& arguments) {
                container.navigationService().navigateToDevices(arguments);
            },
    };
}

ParentPinWarning::Dependencies HomeRoutes::parentPinWarning(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UserService& users = container.userService();
    return {
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .selectedUser = liveSourceOf(hub.selectedUser),
        .chooseNewPin = [&container](QWidget* from) -> QCoro::Task<std::optional<QString>> {
            // The popup answers only with yes or no, while the PIN itself arrives through
            // onNewPin. The shared slot joins the two: the callback holds its own share, so the
            // slot stays valid for as long as the popup keeps the callback.
            auto chosen = std::make_shared<std::optional<QString>>();
            MobilePinVerifyView::Options options;
            options.type = PinViewType::POPUP;
            // If the popup reports a PIN twice, the later one replaces the earlier.
            options.onNewPin = [chosen](const QString& pin) { *chosen = pin; };
            auto showing = MobilePinVerifyView::showPopup(from, ScreenRoutes::mobilePinVerify(container),
                                                          std::move(options));
            // The slot may be read only after this wait, since the popup fills it while it is
            // open.
            const bool confirmed = co_await std::move(showing);
            // The PIN counts only if the popup was confirmed. With "1234" in the slot and the
            // popup dismissed the result is nullopt, and a confirmation without a PIN gives
            // nullopt as well.
            std::optional<QString> pin = confirmed ? *chosen : std::nullopt;
            co_return pin;
        },
        .updateUser = [&users](QString userId, platform::ValueMap fields) -> QCoro::Task<bool> {
            // There is no co_await here, so this is a plain call that passes on the service's own
            // task. The arguments are moved into the service before the lambda returns.
            return users.updateAndWait(std::move(userId), std::move(fields));
        },
        .showToast = homeRoutesToast(container),
    };
}


ActivitiesForApprovalWidget::Dependencies HomeRoutes::activitiesForApproval(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& activities = container.activityService();
    return {
        .todaysActivities = liveSourceOf(hub.todaysActivities),
        .avatars = [&hub] { return homeRoutesAvatars(hub); },
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .rejectActivity = [&activities](Activity activity, std::optional<Avatar> approver,
                                        std::vector<Avatar> avatars) -> QCoro::Task<std::optional<QString>> {
            // The approver may be nullopt. The list of avatars comes from the widget as a copy, so
            // the service does not read the hub's list through this call.
            return activities.rejectActivity(std::move(activity), std::move(approver), std::move(avatars));
        },
        .approveActivity =
            [](QWidget* from, const Activity& activity) {
                // The bonus chooser approves it with the count and bonuses the parent picks.
                if (const auto& chooseBonuses = Openers::current().chooseBonuses) {
                    // The chooser's result is not awaited, so the widget gets no answer from this
                    // callback. Without a registered chooser this line is not reached and the
                    // approval does nothing.
                    auto showing = chooseBonuses(from, activity, true);
                    (void)showing;
                }
            },
        .navigateToActivities =
            [&container](const platform::Value& arguments) {
                container.navigationService().navigateToActivities(arguments);
            },
        .showToast = homeRoutesToast(container),
    };
}

GoalsForApprovalWidget::Dependencies HomeRoutes::goalsForApproval(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UnlockedGoalService& goals = container.unlockedGoalService();
    // The holder is needed for opening pages: this widget adds a page request with a route and its
    // arguments to the holder, where the activities widget calls the navigation service directly.
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .unlockedGoals = liveSourceOf(hub.liveUnlockedGoals),
        .avatars = [&hub] { return homeRoutesAvatars(hub); },
        .selectedAvatarId = [&hub]() -> std::optional<QString> {
            // This widget needs only the id, whereas the activities widget is given the whole
            // selected avatar.
            const auto& avatar = hub.selectedAvatar.currentValue();
            return avatar ? std::optional<QString>(avatar->id) : std::nullopt;
        },
        .approveGoal = [&goals](QString id) { return goals.approveUnlockedGoal(std::move(id)); },
        .rejectGoal = [&goals](QString id, std::optional<QString> adult) {
            return goals.rejectUnlockedGoal(std::move(id), std::move(adult));
        },
        .requestPage = [&holder](const QString& route,
                                 const platform::Value& arguments) { holder.pageRequest.add(GlobalDataHolder::PageRequest(route, arguments)); },
        .showToast = homeRoutesToast(container),
    };
}

MobileParentHome::Dependencies HomeRoutes::parentHome(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .lastSessionsChanged =
            [&hub](std::function<void()> changed) {
                // The new value is ignored, because the page only has to learn that the sessions
                // changed. The page's callback is copied into the subscription, so it must stay
                // callable for as long as the subscription lasts.
                return hub.lastSessionByAvatarDevice.subscribe(
                    [changed](const std::optional<SelectedDependenciesService::LastSessionByDevice>&) { changed(); });
            },
        .sortByLastSession = ScreenRoutes::sortAvatarsOnSelectedDevice(hub),
        .account = [&hub] { return hub.currentAccount.currentValue(); },
        .navigateToAvatarDetails =
            [&container](const QString& avatarId) { container.navigationService().navigateToAvatarDetails(avatarId); },
        .makeMemberCard = memberCardFactory(container),
        .makeLearningCards =
            [&container](QWidget* parent) { return HomeCardsRoutes::makeLearningCards(container, parent); },
        .deviceWarnings = deviceWarnings(container),
        .pinWarning = parentPinWarning(container),
        .makeActivitiesForApproval = [&container](QWidget* parent) -> QWidget* {
            // The list's dependencies are built when the page asks for the widget, not when the
            // page's own dependencies are put together.
            return new ActivitiesForApprovalWidget(activitiesForApproval(container), parent);
        },
        .makeGoalsForApproval = [&container](QWidget* parent) -> QWidget* {
            // Made on request like the activities list, with its own set of dependencies.
            return new GoalsForApprovalWidget(goalsForApproval(container), parent);
        },
        .makeFamilyMap =
            [&container](QWidget* parent) { return LocationRoutes::makeCompactFamilyMap(container, parent); },
    };
}

QWidget* HomeRoutes::makeParentHome(GlobalsProvider& container, QString avatarId, QWidget* parent) {
    // The page knows a missing member as nullopt, not as an empty string, so "" is translated here
    // and "a1" is passed on as it is. The emptiness test runs before the string is moved from.
    std::optional<QString> logged = avatarId.isEmpty() ? std::nullopt : std::optional<QString>(std::move(avatarId));
    return new MobileParentHome(parentHome(container), std::move(logged), parent);
}
