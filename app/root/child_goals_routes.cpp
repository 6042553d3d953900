/*
 * Builds the child's goals page and the preview of a single goal. The preview's bundle holds the
 * purchase callbacks, and the page's bundle copies unlock, the request id source, the toast and
 * the speech from it, so both places buy by the same path. Navigation to other dialogs comes from
 * the opener slots, which are read while the page's bundle is built, so they need to be filled
 * before that.
 */
#include "app/root/child_goals_routes.h"

#include "app/dialogs/goal/unlock_goal_confirmation_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/speech_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/routing/openers.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/services/uuid_service.h"
#include "app/widget/overlay/top_styled_toast.h"

namespace {

std::function<void(const QString&, ToastType)> childGoalsToast(GlobalsProvider& container) {
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

}  // namespace

GoalPreview::Dependencies ChildGoalsRoutes::goalPreview(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UnlockedGoalService& unlocked = container.unlockedGoalService();
    UUIDService& uuid = container.uuidService();
    // The request id is a separate argument of unlock with its own source, so a caller can draw
    // one id and use it again when it repeats the same purchase. The confirm slot stays empty
    // here; the page fills its own with the confirmation dialog.
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .balances = liveSourceOf(hub.avatarBalances),
        .speeker = SpeechRoutes::speeker(container),
        .unlock =
            [&unlocked](Goal goal, QString avatarId, QString requestId) {
                return unlocked.unlockGoal(std::move(goal), std::move(avatarId), std::move(requestId));
            },
        .newRequestId = [&uuid] { return uuid.generateUUID(); },
        .confirm = {},
        .showToast = childGoalsToast(container),
    };
}

ChildGoalsScreenMobileWeb::Dependencies ChildGoalsRoutes::childGoalsScreen(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    const CorrectedClock& clock = container.timeService().clock();
    // A local bundle used as a source of callbacks. They are copied out of it, so nothing in the
    // page's bundle refers to it after the return.
    const GoalPreview::Dependencies preview = goalPreview(container);
    // The slots taken from here are copied into the page's bundle, so a slot filled or replaced
    // later does not reach a page that already exists.
    const Openers& openers = Openers::current();
    ChildGoalsScreenMobileWeb::Dependencies dependencies{
        .avatars = liveSourceOf(hub.liveAvatars),
        .balances = liveSourceOf(hub.avatarBalances),
        .goals = liveSourceOf(hub.liveGoals),
        .unlockedGoals = liveSourceOf(hub.liveUnlockedGoals),
        .now = [&clock] { return clock.now(); },
        .makeBalanceStrip = [&container](const QString& avatarId, QWidget* parent) -> QWidget* {
            return new MobileNewTopBarBalance(TopBarRoutes::topBarBalance(container), avatarId,
                                              TopBarStyle::DESKTOP_CHILD, parent);
        },
        .openAvatarSettings = {},
        .openSwitchUser = openers.switchUser,
        .openExchange = {},
        .chooseActivity = {},
        .confirm =
            [speeker = preview.speeker](QWidget* from, Goal goal, double gemsLeft) {
                return UnlockGoalConfirmationDialog::open(from, std::move(goal), gemsLeft, {.speeker = speeker});
            },
        .openPreview =
            [&container](QWidget* from, Goal goal, QString avatarId) {
                return openGoalPreview(container, from, std::move(goal), std::move(avatarId));
            },
        .unlock = preview.unlock,
        .newRequestId = preview.newRequestId,
        .showToast = preview.showToast,
    };
    // The member's settings open on their fourth tab, as from the dashboard.
    if (openers.avatarSettings)
        dependencies.openAvatarSettings = [open = openers.avatarSettings](QWidget* from, const QString& avatarId) {
            // Tabs count from zero, so 3 is the fourth.
            open(from, avatarId, 3);
        };
    // The test comes before the wrapping because a lambda around an empty opener would itself look
    // like a filled slot. With the test, a missing opener leaves the page's slot empty too.
    if (openers.exchange)
        dependencies.openExchange = [open = openers.exchange](QWidget* from, const QString& avatarId) {
            open(from, avatarId);
        };
    if (openers.chooseActivity)
        dependencies.chooseActivity = [open = openers.chooseActivity](QWidget* from,
                                                                      const QString& avatarId) -> QCoro::Task<bool> {
            // The opener is called before the first suspension. Here avatarId is a reference and
            // the opener lives in the closure, and either may be gone once the coroutine resumes,
            // so neither may be used after the co_await.
            auto choosing = open(from, avatarId);
            const std::optional<Openers::ChosenActivity> chosen = co_await std::move(choosing);
            // A dialog closed without a result gives false. A result with an activity gives true,
            // and so does one without an activity whose editorSaved is set; a result with neither
            // gives false.
            co_return chosen && (chosen->activity || chosen->editorSaved);
        };
    return dependencies;
}

QWidget* ChildGoalsRoutes::makeChildGoalsScreen(GlobalsProvider& container, const QString& avatarId, QWidget* parent) {
    return new ChildGoalsScreenMobileWeb(childGoalsScreen(container), avatarId, 0, parent);
}

QCoro::Task<std::optional<bool>> ChildGoalsRoutes::openGoalPreview(GlobalsProvider& container, QWidget* from, Goal goal,
                                                                   QString avatarId) {
    return GoalPreview::open(from, std::move(goal), std::move(avatarId), goalPreview(container));
}
