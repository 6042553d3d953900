/*
 * Fills the dependency structs of the bonus chooser and the reward dialog from the service
 * container. Lists reach the dialogs as live sources over the state hub; actions reach them as
 * lambdas that hold references to the services, so the container must outlive every dialog opened
 * here. The open functions build a new struct for each opening and pass it to the dialog. The
 * chooser is also put into the shared opener registry, the same registry that supplies its bonus
 * editor.
 */
#include "app/root/choose_bonuses_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/app_rating_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/activity_service.h"
#include "app/services/bonus_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/reward_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

namespace {

// The overlay is looked up at each toast, not when the function is made, so the container
// reference has to stay valid as long as a dialog keeps this.
std::function<void(const QString&, ToastType)> chooseBonusesToast(GlobalsProvider& container) {
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

// `from` is used only to start the question and not after the co_await, since the widget may be
// gone by the time the answer comes.
QCoro::Task<bool> confirmZeroReward(QWidget* from) {
    auto asking =
        MobileConfirmDialog::showConfirmDialog(from, ManageActivityRewardDialog::zeroRewardConfirmation(), {});
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

}  // namespace

ChooseBonusesView::Dependencies ChooseBonusesRoutes::chooseBonuses(GlobalsProvider& container) {
    // These locals are references, so the by-reference captures below bind to the services
    // themselves and stay valid after this function returns.
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& activities = container.activityService();
    BonusService& bonuses = container.bonusService();
    const CorrectedClock& clock = container.timeService().clock();
    // `now` reads the container's corrected clock, while `timestamp` goes through the static
    // TimeService::now(). The bonus editor is read from the registry as the struct is built, so
    // its slot must be filled before a chooser opens.
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .bonuses = liveSourceOf(hub.liveBonuses),
        .avatars = liveSourceOf(hub.liveAvatars),
        .actingAvatar = liveSourceOf(hub.selectedAvatar),
        .now = [&clock] { return clock.dateTimeNow(); },
        .timestamp = [] { return TimeService::now(); },
        .approveActivity =
            [&activities](Activity activity, std::optional<Avatar> acting, std::vector<Bonus> bonusList,
                          QString accountId, bool isManager, std::vector<Avatar> avatars) {
                return activities.approveActivity(std::move(activity), std::move(acting), std::move(bonusList),
                                                  std::move(accountId), isManager, std::move(avatars));
            },
        .afterApproval = [&container](QWidget* from,
                                      qint64 count) { return AppRatingRoutes::afterApproval(container, from, count); },
        .showToast = chooseBonusesToast(container),
        .editBonus = Openers::current().bonusDialog,
        .addBonus = [&bonuses](const Bonus& bonus) { bonuses.add(bonus); },
    };
}

QCoro::Task<std::optional<Activity>> ChooseBonusesRoutes::openChooseBonuses(GlobalsProvider& container, QWidget* from,
                                                                            const Activity& activity, bool save) {
    return ChooseBonusesView::open(from, chooseBonuses(container), {.activity = activity, .saveOnConfirm = save});
}

ManageActivityRewardDialog::Dependencies ChooseBonusesRoutes::manageReward(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    RewardService& rewards = container.rewardService();
    UUIDService& uuids = container.uuidService();
    // `saveReward` passes back what setAndWait returns, so the dialog can wait for the write; the
    // chooser's `addBonus` above returns nothing to its caller.
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .rewards = liveSourceOf(hub.liveRewards),
        .newId = [&uuids] { return uuids.generateUUID(); },
        .saveReward = [&rewards](QString id,
                                 Reward reward) { return rewards.setAndWait(std::move(id), std::move(reward)); },
        .showToast = chooseBonusesToast(container),
        .confirmZeroReward = [](QWidget* from) { return confirmZeroReward(from); },
    };
}

QCoro::Task<std::optional<Reward>> ChooseBonusesRoutes::openManageReward(GlobalsProvider& container, QWidget* from,
                                                                         const Activity& activity) {
    return ManageActivityRewardDialog::open(from, manageReward(container), activity);
}

void ChooseBonusesRoutes::fillOpeners(GlobalsProvider& container) {
    // Replaces whatever the slot held. The registry is reached through a static call and the
    // lambda keeps the container by reference, so the slot must not be called once the container
    // is gone.
    Openers::current().chooseBonuses = [&container](QWidget* from, const Activity& activity, bool save) {
        return openChooseBonuses(container, from, activity, save);
    };
}
