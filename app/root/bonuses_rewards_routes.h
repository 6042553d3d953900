#pragma once

#include "app/dialogs/bonus/bonus_dialog.h"
#include "app/dialogs/reward/reward_dialog.h"
#include "app/ui/bonuses/bonuses_screen_mobile_web.h"
#include "app/ui/rewards/rewards_screen_mobile_web.h"
#include "platform/value/value.h"

#include <qcoro/qcorotask.h>

#include <optional>

class GlobalsProvider;
class QWidget;

// The bonuses and rewards pages and their editors, given what they use from the service
// container.
namespace BonusesRewardsRoutes {

BonusDialog::Dependencies bonusDialog(GlobalsProvider& container);
RewardDialog::Dependencies rewardDialog(GlobalsProvider& container);
BonusesScreenMobileWeb::Dependencies bonusesPage(GlobalsProvider& container);
RewardsScreenMobileWeb::Dependencies rewardsPage(GlobalsProvider& container);

// The pages for the "/bonuses" and "/rewards" page requests.
QWidget* makeBonusesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);
QWidget* makeRewardsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// The bonus editor for a caller that stores the bonus itself: the bonus after Save,
// none when closed or deleted.
QCoro::Task<std::optional<Bonus>> openBonusDialog(GlobalsProvider& container, QWidget* from, Bonus bonus);

}  // namespace BonusesRewardsRoutes
