#pragma once

#include "app/model/activity_reward.h"
#include "platform/value/value.h"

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

// The lowest balance a settled movement may leave an avatar with: zero, or as far below
// it as the parents let the child borrow ("debitTokens", "debitMoney"; a limit below 0
// lends nothing). Gems are never borrowed.
struct BalanceFloor {
    double tokens = 0;
    double gems = 0;
    double money = 0;

    // From the avatar's stored document; a limit that is missing or not a number lends nothing.
    static BalanceFloor ofAvatar(const platform::ValueMap& avatar);
};

// Why `change` may not be applied to `balance`: the first amount it lowers below
// `floor`, as the reason the movement is refused with; none when it may. An amount it
// raises, or leaves, is never refused, even when it is below the floor already.
std::optional<QString> belowFloor(const ActivityReward& balance, const ActivityReward& change,
                                  const BalanceFloor& floor);

// Whether settling a movement of kind `action` is held to the floor: every kind but the
// back end's charges for what the child has had already (screen time used, the reward
// of an activity no longer approved), which a child's spending must not escape.
bool heldToFloor(const QString& action);

}  // namespace server
