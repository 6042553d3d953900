#pragma once

#include "app/model/activity_reward.h"

#include <QStringList>

#include <optional>

class Account;
class Transaction;

namespace server {

// What settling one movement does to an avatar's balance: the amounts come from the
// table the App shows balances by (TransactionEffect), so settling leaves the stored
// balance where the shown one already was; the server adds the kinds it records.
struct BalanceEffect {
    ActivityReward change;      // signed amounts; the bank balance is never touched
    QStringList concreteTypes;  // the kinds it touches, as stored: "TOKENS", "GEMS", "MONEY"
};

// The effect of `movement` in the family of `account` (absent: the default rates); none
// when it has none defined (a kind nobody knows, or an exchange at a rate of 0 or
// below), so the movement is marked failed instead.
std::optional<BalanceEffect> balanceEffect(const ::Transaction& movement, const ::Account* account);

}  // namespace server
