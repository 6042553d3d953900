#pragma once

#include "app/model/activity_reward.h"
#include "app/model/transaction_effect.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Account;
class Avatar;
class Transaction;
struct Session;

// Each avatar's balance, in the order of the avatars.
using AvatarBalances = std::vector<std::pair<QString, ActivityReward>>;

// The live balance shown between settlements: an avatar's stored balance minus the
// tokens its unpaid sessions owe, with its still-unprocessed transactions applied in
// order. Pure functions; nothing is kept.
class AvatarBalanceCalculator {
public:
    // Tokens per gem and gems per unit of money when no account is known.
    static constexpr double kDefaultTokensIntoOneGem = TransactionEffect::kDefaultTokensIntoOneGem;
    static constexpr double kDefaultGemsIntoOneMoney = TransactionEffect::kDefaultGemsIntoOneMoney;

    struct Amounts {
        double tokens = 0;
        double gems = 0;
        double money = 0;
        friend bool operator==(const Amounts&, const Amounts&) = default;
    };

    // Sessions and transactions of avatars not listed are ignored; a transaction
    // without an avatar belongs to nobody.
    static AvatarBalances calculateAvatarsBalances(const Account* account, const std::vector<Avatar>& avatars,
                                                   const std::vector<Session>& sessions,
                                                   const std::vector<Transaction>& transactions);
    // One avatar, given only its own sessions and transactions. The bank balance is
    // kept as stored.
    static ActivityReward calculateAvatarBalanceWithFilteredData(const Avatar& avatar,
                                                                 const std::vector<const Session*>& sessions,
                                                                 const std::vector<const Transaction*>& transactions,
                                                                 const Account* account);
    // One transaction applied by the table the back end settles by (TransactionEffect);
    // a kind this program does not know changes nothing, and neither does an exchange
    // at a rate of 0 or less, which the back end refuses.
    static Amounts applyTransactionToBalance(const Transaction& transaction, const Account* account, Amounts balance);
};

// The balance of the avatar, or none when it has no entry.
std::optional<ActivityReward> balanceOf(const AvatarBalances& balances, const QString& avatarId);
