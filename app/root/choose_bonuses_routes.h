#pragma once

#include "app/dialogs/activity/choose_bonuses_view.h"
#include "app/dialogs/activity/manage_activity_reward_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class GlobalsProvider;
class QWidget;

// The bonus chooser and the reward dialog of the activity editor, built from the service
// container: the family's live bonuses, rewards and members from the state hub, the
// activity, bonus, reward and rating services, and the bonus editor through its opener.
namespace ChooseBonusesRoutes {

ChooseBonusesView::Dependencies chooseBonuses(GlobalsProvider& container);
// Shows the chooser as a bottom sheet over the window of `from`: the activity approved
// (`save`) or adjusted, none when it was closed.
QCoro::Task<std::optional<Activity>> openChooseBonuses(GlobalsProvider& container, QWidget* from,
                                                       const Activity& activity, bool save);

ManageActivityRewardDialog::Dependencies manageReward(GlobalsProvider& container);
// Shows the reward dialog as a bottom sheet over the window of `from`: the chosen reward,
// none when cancelled. For the activity and template editors' routes.
QCoro::Task<std::optional<Reward>> openManageReward(GlobalsProvider& container, QWidget* from,
                                                    const Activity& activity);

// Fills the chooser's slot of the opener registry.
void fillOpeners(GlobalsProvider& container);

}  // namespace ChooseBonusesRoutes
