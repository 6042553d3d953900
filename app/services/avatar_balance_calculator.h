#pragma once

#include "app/model/activity_reward.h"

#include <QString>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

class Account;
class Avatar;
class Session;
class Transaction;

// The live balance of each avatar between the moments the stored one is brought up to
// date: the stored balance, less the tokens that unpaid sessions owe, with the
// still-unprocessed transactions applied in query order. Pure functions.
namespace AvatarBalanceCalculator {

using Balances = std::map<QString, ActivityReward>;

Balances calculateAvatarsBalances(const std::optional<Account>& account, const std::vector<Avatar>& avatars,
                                  const std::vector<Session>& sessions, const std::vector<Transaction>& transactions);

ActivityReward calculateAvatarBalanceWithFilteredData(const Avatar& avatar, const std::vector<const Session*>& sessions,
                                                      const std::vector<const Transaction*>& transactions,
                                                      const std::optional<Account>& account);

// (tokens, gems, money) after the transaction; unchanged for a kind it does not name.
std::tuple<double, double, double> _applyTransactionToBalance(const Transaction& transaction,
                                                              const std::optional<Account>& account, double tokens,
                                                              double gems, double money);

}  // namespace AvatarBalanceCalculator
