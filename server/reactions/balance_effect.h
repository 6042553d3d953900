#pragma once

#include "app/model/activity_reward.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace server {

// What settling one movement does to an avatar's balance. The App shows a balance as
// the stored one with the pending movements applied by this same table, so settling
// leaves the stored balance where the shown one already was.
struct BalanceEffect {
    ActivityReward change;      // signed amounts; the bank balance is never touched
    QStringList concreteTypes;  // the kinds it touches, as stored: "TOKENS", "GEMS", "MONEY"
};

// The family's exchange rates; these defaults stand in when the account is missing.
struct ExchangeRates {
    double tokensIntoOneGem = 10;
    double gemsIntoOneMoney = 3;
};

// The effect of a movement of `action` (its stored text, any letter case) moving `given`;
// nothing for a text that names no kind of movement, or an exchange at a rate that is
// not positive (it has no defined result).
std::optional<BalanceEffect> balanceEffect(QStringView action, const ActivityReward& given, const ExchangeRates& rates);

}  // namespace server
