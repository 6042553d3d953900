#pragma once

#include "app/model/activity_reward.h"

#include <optional>

class Account;
class Transaction;

// The one table of what a transaction does to its avatar's balance. The App shows a
// balance as the stored one with the unsettled transactions applied by it, and the
// back end settles by it, so settling leaves the balance where it was shown.
class TransactionEffect {
public:
    // Tokens per gem and gems per unit of money when no account is known.
    static constexpr double kDefaultTokensIntoOneGem = 10;
    static constexpr double kDefaultGemsIntoOneMoney = 3;

    // The signed amounts `transaction` moves at the rates of `account` (none: the
    // defaults), its kind read without regard to letter case; the bank balance is never
    // moved. None when it has no defined effect: a kind this program does not know, or
    // an exchange at a rate of 0 or less (rather than a division by zero spreading
    // through every balance).
    static std::optional<ActivityReward> of(const Transaction& transaction, const Account* account);
};
