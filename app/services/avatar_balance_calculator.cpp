#include "app/services/avatar_balance_calculator.h"

#include "app/enum/transaction_action.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/session.h"
#include "app/model/transaction.h"

namespace AvatarBalanceCalculator {

namespace {
// The rates the family economy uses before an account is loaded.
constexpr double kTokensPerGemWithoutAccount = 10;
constexpr double kGemsPerMoneyWithoutAccount = 3;
}  // namespace

Balances calculateAvatarsBalances(const std::optional<Account>& account, const std::vector<Avatar>& avatars,
                                  const std::vector<Session>& sessions, const std::vector<Transaction>& transactions) {
    std::map<QString, std::vector<const Session*>> sessionsByAvatar;
    for (const Session& session : sessions) sessionsByAvatar[session.avatarId].push_back(&session);
    std::map<QString, std::vector<const Transaction*>> transactionsByAvatar;
    for (const Transaction& transaction : transactions)
        transactionsByAvatar[transaction.avatarId.value_or(QString())].push_back(&transaction);

    static const std::vector<const Session*> noSessions;
    static const std::vector<const Transaction*> noTransactions;
    Balances balances;
    for (const Avatar& avatar : avatars) {
        const auto ownSessions = sessionsByAvatar.find(avatar.id);
        const auto ownTransactions = transactionsByAvatar.find(avatar.id);
        balances[avatar.id] = calculateAvatarBalanceWithFilteredData(
            avatar, ownSessions == sessionsByAvatar.end() ? noSessions : ownSessions->second,
            ownTransactions == transactionsByAvatar.end() ? noTransactions : ownTransactions->second, account);
    }
    return balances;
}

ActivityReward calculateAvatarBalanceWithFilteredData(const Avatar& avatar, const std::vector<const Session*>& sessions,
                                                      const std::vector<const Transaction*>& transactions,
                                                      const std::optional<Account>& account) {
    double tokens = avatar.pointsObj.tokens;
    for (const Session* session : sessions) tokens -= session->timeInTokens;
    double gems = avatar.pointsObj.gems;
    double money = avatar.pointsObj.poketMoney;
    for (const Transaction* transaction : transactions)
        std::tie(tokens, gems, money) = _applyTransactionToBalance(*transaction, account, tokens, gems, money);
    return avatar.pointsObj.copyWith({.gems = gems, .poketMoney = money, .tokens = tokens});
}

std::tuple<double, double, double> _applyTransactionToBalance(const Transaction& transaction,
                                                              const std::optional<Account>& account, double tokens,
                                                              double gems, double money) {
    const auto kind = TransactionActionParser::toTransactionActionEnum(transaction.action);
    if (!kind) return {tokens, gems, money};
    const double tokensPerGem =
        account ? double(account->rateOptions.tokensIntoOneGem) : kTokensPerGemWithoutAccount;
    const double gemsPerMoney =
        account ? double(account->rateOptions.gemsIntoOneMoney) : kGemsPerMoneyWithoutAccount;
    const ActivityReward& given = transaction.given;
    switch (*kind) {
    case TransactionAction::TOKENS_TO_GEMS:
        return {tokens - given.tokens, gems + given.tokens / tokensPerGem, money};
    case TransactionAction::GEMS_TO_TOKENS:
        return {tokens + given.gems * tokensPerGem, gems - given.gems, money};
    case TransactionAction::GEMS_TO_MONEY:
        return {tokens, gems - given.gems, money + given.gems / gemsPerMoney};
    case TransactionAction::MONEY_REMOVE:
        return {tokens, gems, money - given.poketMoney};
    case TransactionAction::MONEY_ADD:
        return {tokens, gems, money + given.poketMoney};
    case TransactionAction::TOKENS_REMOVE:
    case TransactionAction::SESSION_FOR_TOKENS:
        return {tokens - given.tokens, gems, money};
    case TransactionAction::TOKENS_ADD:
        return {tokens + given.tokens, gems, money};
    case TransactionAction::GEMS_REMOVE:
        return {tokens, gems - given.gems, money};
    case TransactionAction::GEMS_ADD:
        return {tokens, gems + given.gems, money};
    case TransactionAction::STEPS:
        return {tokens, gems, money};
    case TransactionAction::REWARD:
        return {tokens + given.tokens, gems + given.gems, money};
    case TransactionAction::ACTIVITY_REJECT:
        return {tokens - given.tokens, gems - given.gems, money};
    case TransactionAction::CHANGE_BALANCE:
        return {tokens + given.tokens, gems + given.gems, money + given.poketMoney};
    }
    return {tokens, gems, money};
}

}  // namespace AvatarBalanceCalculator
