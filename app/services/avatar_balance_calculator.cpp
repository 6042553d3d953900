#include "app/services/avatar_balance_calculator.h"

#include "app/enum/transaction_action.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/session.h"
#include "app/model/transaction.h"

#include <QHash>

namespace {


}  // namespace

AvatarBalances AvatarBalanceCalculator::calculateAvatarsBalances(const Account* account,
                                                                 const std::vector<Avatar>& avatars,
                                                                 const std::vector<Session>& sessions,
                                                                 const std::vector<Transaction>& transactions) {
    QHash<QString, std::vector<const Session*>> sessionsByAvatar;
    for (const Session& session : sessions) sessionsByAvatar[session.avatarId].push_back(&session);
    QHash<QString, std::vector<const Transaction*>> transactionsByAvatar;
    for (const Transaction& transaction : transactions)
        transactionsByAvatar[transaction.avatarId.value_or(QString())].push_back(&transaction);

    AvatarBalances balances;
    balances.reserve(avatars.size());
    for (const Avatar& avatar : avatars)
        balances.emplace_back(avatar.id, calculateAvatarBalanceWithFilteredData(avatar, sessionsByAvatar.value(avatar.id),
                                                                                transactionsByAvatar.value(avatar.id),
                                                                                account));
    return balances;
}

ActivityReward AvatarBalanceCalculator::calculateAvatarBalanceWithFilteredData(
    const Avatar& avatar, const std::vector<const Session*>& sessions,
    const std::vector<const Transaction*>& transactions, const Account* account) {
    Amounts amounts{avatar.pointsObj.tokens, avatar.pointsObj.gems, avatar.pointsObj.poketMoney};
    for (const Session* session : sessions) amounts.tokens -= session->timeInTokens;
    for (const Transaction* transaction : transactions) amounts = applyTransactionToBalance(*transaction, account, amounts);
    return avatar.pointsObj.copyWith({.gems = amounts.gems, .poketMoney = amounts.money, .tokens = amounts.tokens});
}

AvatarBalanceCalculator::Amounts AvatarBalanceCalculator::applyTransactionToBalance(const Transaction& transaction,
                                                                                    const Account* account,
                                                                                    Amounts b) {
    const auto action = TransactionActionParser::toTransactionActionEnum(transaction.action);
    if (!action) return b;
    const double r = account ? double(account->rateOptions.tokensIntoOneGem) : kDefaultTokensIntoOneGem;
    const double g = account ? double(account->rateOptions.gemsIntoOneMoney) : kDefaultGemsIntoOneMoney;
    const ActivityReward& given = transaction.given;
    switch (*action) {
    // The back end refuses an exchange at a rate that is not positive, so it changes
    // nothing here either.
    case TransactionAction::TOKENS_TO_GEMS:
        if (r <= 0) break;
        b.tokens -= given.tokens;
        b.gems += given.tokens / r;
        break;
    case TransactionAction::GEMS_TO_TOKENS:
        if (r <= 0) break;
        b.gems -= given.gems;
        b.tokens += given.gems * r;
        break;
    case TransactionAction::GEMS_TO_MONEY:
        if (g <= 0) break;
        b.gems -= given.gems;
        b.money += given.gems / g;
        break;
    case TransactionAction::MONEY_REMOVE: b.money -= given.poketMoney; break;
    case TransactionAction::MONEY_ADD: b.money += given.poketMoney; break;
    case TransactionAction::TOKENS_REMOVE: b.tokens -= given.tokens; break;
    case TransactionAction::TOKENS_ADD: b.tokens += given.tokens; break;
    case TransactionAction::GEMS_REMOVE: b.gems -= given.gems; break;
    case TransactionAction::GEMS_ADD: b.gems += given.gems; break;
    case TransactionAction::STEPS: break;
    case TransactionAction::REWARD:
        b.gems += given.gems;
        b.tokens += given.tokens;
        break;
    case TransactionAction::ACTIVITY_REJECT:
        b.gems -= given.gems;
        b.tokens -= given.tokens;
        break;
    case TransactionAction::SESSION_FOR_TOKENS: b.tokens -= given.tokens; break;
    case TransactionAction::CHANGE_BALANCE:
        b.money += given.poketMoney;
        b.gems += given.gems;
        b.tokens += given.tokens;
        break;
    }
    return b;
}

std::optional<ActivityReward> balanceOf(const AvatarBalances& balances, const QString& avatarId) {
    for (const auto& [id, balance] : balances)
        if (id == avatarId) return balance;
    return std::nullopt;
}
