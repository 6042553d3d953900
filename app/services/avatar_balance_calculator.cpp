/*
 * Works out what each avatar holds now from its stored points, its sessions and its transactions.
 * The lists are first grouped by avatar id, so each is walked once and not once per avatar. Each
 * avatar's amounts then pass through its sessions and, after them, its transactions, every step
 * taking the result of the one before.
 */
#include "app/services/avatar_balance_calculator.h"

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/fixed_amount.h"
#include "app/model/session.h"
#include "app/model/transaction.h"

#include <QHash>

AvatarBalances AvatarBalanceCalculator::calculateAvatarsBalances(const Account* account,
                                                                 const std::vector<Avatar>& avatars,
                                                                 const std::vector<Session>& sessions,
                                                                 const std::vector<Transaction>& transactions) {
    // The groups hold pointers into the caller's vectors, which must stay unchanged until the call
    // returns.
    QHash<QString, std::vector<const Session*>> sessionsByAvatar;
    for (const Session& session : sessions) sessionsByAvatar[session.avatarId].push_back(&session);
    QHash<QString, std::vector<const Transaction*>> transactionsByAvatar;
    for (const Transaction& transaction : transactions)
        transactionsByAvatar[transaction.avatarId.value_or(QString())].push_back(&transaction);

    AvatarBalances balances;
    balances.reserve(avatars.size());
    // QHash::value gives an empty list for an id without a group, so such an avatar keeps its
    // stored amounts.
    for (const Avatar& avatar : avatars)
        balances.emplace_back(avatar.id, calculateAvatarBalanceWithFilteredData(avatar, sessionsByAvatar.value(avatar.id),
                                                                                transactionsByAvatar.value(avatar.id),
                                                                                account));
    return balances;
}

ActivityReward AvatarBalanceCalculator::calculateAvatarBalanceWithFilteredData(
    const Avatar& avatar, const std::vector<const Session*>& sessions,
    const std::vector<const Transaction*>& transactions, const Account* account) {
    // With 100 tokens stored, sessions of 30 and 20 leave 50; a transaction worth -10 tokens and
    // +1 gem then leaves 40 tokens and one gem more.
    Amounts amounts{avatar.pointsObj.tokens, avatar.pointsObj.gems, avatar.pointsObj.poketMoney};
    for (const Session* session : sessions)
        amounts.tokens = FixedAmount::addTokens(amounts.tokens, -session->timeInTokens);
    for (const Transaction* transaction : transactions) amounts = applyTransactionToBalance(*transaction, account, amounts);
    // Designated initializers must follow the order in which the members are declared, so this
    // order cannot be changed freely.
    return avatar.pointsObj.copyWith({.gems = amounts.gems, .poketMoney = amounts.money, .tokens = amounts.tokens});
}

AvatarBalanceCalculator::Amounts AvatarBalanceCalculator::applyTransactionToBalance(const Transaction& transaction,
                                                                                    const Account* account,
                                                                                    Amounts b) {
    const auto effect = TransactionEffect::of(transaction, account);
    if (!effect) return b;
    // In whole units (FixedAmount), as the back end settles them.
    b.tokens = FixedAmount::addTokens(b.tokens, effect->tokens);
    b.gems = FixedAmount::addTokens(b.gems, effect->gems);
    b.money = FixedAmount::addMoney(b.money, effect->poketMoney);
    return b;
}

// A linear search that returns a copy of the first match; an absent avatar gives none, which
// differs from a balance of zero.
std::optional<ActivityReward> balanceOf(const AvatarBalances& balances, const QString& avatarId) {
    for (const auto& [id, balance] : balances)
        if (id == avatarId) return balance;
    return std::nullopt;
}
