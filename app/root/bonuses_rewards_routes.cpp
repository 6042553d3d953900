/*
 * Connects the bonuses and rewards pages, and their editors, to the service container. A page
 * builder fills a bundle of live sources and callbacks and hands it to the new page. When the page
 * calls openEditor, a second bundle is built for the dialog at that moment, and the page's own
 * store is passed along with it. The callbacks hold references to the container or to its
 * services, so the container has to outlive the pages and dialogs made here.
 */
#include "app/root/bonuses_rewards_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/bonus_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/reward_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"
#include "app/widget/overlay/top_styled_toast.h"

namespace {

// The overlay is asked for at the time of the toast and not when the callback is made, so a dialog
// that stays open for long still reaches the container's current overlay.
std::function<void(const QString&, ToastType)> bonusesRewardsToast(GlobalsProvider& container) {
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

}  // namespace

BonusDialog::Dependencies BonusesRewardsRoutes::bonusDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    BonusService& bonuses = container.bonusService();
    // The pickImage slot starts empty and is filled below only if a picker exists, so the dialog
    // can tell the two cases apart by testing the slot.
    BonusDialog::Dependencies dependencies{
        .bonuses = liveSourceOf(hub.liveBonuses),
        .isSuperAdmin = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .pickImage = {},
        .remove = [&bonuses](QString id) { return bonuses.removeAndWait(std::move(id)); },
        .showToast = bonusesRewardsToast(container),
    };
    // Without a picture picker the picture cannot be changed.
    if (Openers::current().imagePicker)
        dependencies.pickImage = [](QWidget* from, std::optional<QString> currentUrl) {
            // The picker is looked up again at the moment of use, so a picker replaced in the
            // meantime is the one that opens. The opener slot has to stay filled for as long as
            // the dialog can call this.
            return Openers::current().imagePicker(from, {.currentUrl = std::move(currentUrl), .searchText = {}});
        };
    return dependencies;
}

RewardDialog::Dependencies BonusesRewardsRoutes::rewardDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    RewardService& rewards = container.rewardService();
    return {
        .rewards = liveSourceOf(hub.liveRewards),
        .isSuperAdmin = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .remove = [&rewards](QString id) { return rewards.removeAndWait(std::move(id)); },
        .showToast = bonusesRewardsToast(container),
    };
}

BonusesScreenMobileWeb::Dependencies BonusesRewardsRoutes::bonusesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    BonusService& bonuses = container.bonusService();
    return {
        .bonuses = liveSourceOf(hub.liveBonuses),
        .table = ScreenRoutes::dataTable(container),
        .now = [] { return TimeService::now(); },
        .add = [&bonuses](Bonus bonus) { return bonuses.addAndWait(std::move(bonus)); },
        .update = [&bonuses](
                      QString id,
                      platform::ValueMap fields) { return bonuses.updateAndWait(std::move(id), std::move(fields)); },
        .openEditor =
            [&container](QWidget* from, Bonus bonus, BonusesScreenMobileWeb::Store store) {
                // Building the dialog's bundle here, and not together with the page's, means that
                // the test for a picture picker is made anew at each opening.
                return BonusDialog::open(from, std::move(bonus), bonusDialog(container), std::move(store));
            },
        .showToast = bonusesRewardsToast(container),
    };
}

RewardsScreenMobileWeb::Dependencies BonusesRewardsRoutes::rewardsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    RewardService& rewards = container.rewardService();
    UUIDService& uuids = container.uuidService();
    // The id is drawn inside the add callback, once per call. Repeats within one setAndWait share
    // it, while two calls of add write under two different ids.
    return {
        .rewards = liveSourceOf(hub.liveRewards),
        .table = ScreenRoutes::dataTable(container),
        // A fresh id fixed before the write, so a retry stores one reward.
        .add = [&rewards,
                &uuids](Reward reward) { return rewards.setAndWait(uuids.generateUUID(), std::move(reward)); },
        .update = [&rewards](
                      QString id,
                      platform::ValueMap fields) { return rewards.updateAndWait(std::move(id), std::move(fields)); },
        .openEditor =
            [&container](QWidget* from, Reward reward, RewardsScreenMobileWeb::Store store) {
                return RewardDialog::open(from, std::move(reward), rewardDialog(container), std::move(store));
            },
        .showToast = bonusesRewardsToast(container),
    };
}

// The request's arguments are left unread, so the page comes out the same whatever they hold.
QWidget* BonusesRewardsRoutes::makeBonusesPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    return new BonusesScreenMobileWeb(bonusesPage(container), parent);
}

QWidget* BonusesRewardsRoutes::makeRewardsPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    return new RewardsScreenMobileWeb(rewardsPage(container), parent);
}

// No store is passed, unlike in the page's openEditor, so the edited bonus comes back through the
// task. The bundle still carries remove, which goes to BonusService even for a caller that does
// its own storing.
QCoro::Task<std::optional<Bonus>> BonusesRewardsRoutes::openBonusDialog(GlobalsProvider& container, QWidget* from,
                                                                        Bonus bonus) {
    return BonusDialog::open(from, std::move(bonus), bonusDialog(container));
}
