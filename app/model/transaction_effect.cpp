#include "app/model/transaction_effect.h"

#include "app/enum/transaction_action.h"
#include "app/model/account.h"
#include "app/model/fixed_amount.h"
#include "app/model/transaction.h"

namespace {

// ActivityReward keeps its amounts in the order bank balance, gems, money, tokens. An
// exchange's quotient is rounded to the scale balances are kept in.
ActivityReward transactionEffectMoving(double tokens, double gems, double money) {
    return ActivityReward(0, FixedAmount::tokens(gems), FixedAmount::money(money), FixedAmount::tokens(tokens));
}

}  // namespace

std::optional<ActivityReward> TransactionEffect::of(const Transaction& transaction, const Account* account) {
    const auto action = TransactionActionParser::toTransactionActionEnum(transaction.action);
    if (!action) return std::nullopt;
    const double r = account ? double(account->rateOptions.tokensIntoOneGem) : kDefaultTokensIntoOneGem;
    const double g = account ? double(account->rateOptions.gemsIntoOneMoney) : kDefaultGemsIntoOneMoney;
    const double tokens = transaction.given.tokens;
    const double gems = transaction.given.gems;
    const double money = transaction.given.poketMoney;
    const auto moving = transactionEffectMoving;
    switch (*action) {
    // The back end refuses an exchange at a rate that is not positive, and the App
    // shows it as changing nothing.
    case TransactionAction::TOKENS_TO_GEMS:
        if (r <= 0) return std::nullopt;
        return moving(-tokens, tokens / r, 0);
    case TransactionAction::GEMS_TO_TOKENS:
        if (r <= 0) return std::nullopt;
        return moving(gems * r, -gems, 0);
    case TransactionAction::GEMS_TO_MONEY:
        if (g <= 0) return std::nullopt;
        return moving(0, -gems, gems / g);
    case TransactionAction::MONEY_REMOVE: return moving(0, 0, -money);
    case TransactionAction::MONEY_ADD: return moving(0, 0, money);
    case TransactionAction::TOKENS_REMOVE: return moving(-tokens, 0, 0);
    case TransactionAction::TOKENS_ADD: return moving(tokens, 0, 0);
    case TransactionAction::GEMS_REMOVE: return moving(0, -gems, 0);
    case TransactionAction::GEMS_ADD: return moving(0, gems, 0);
    case TransactionAction::STEPS: return moving(0, 0, 0);
    case TransactionAction::REWARD: return moving(tokens, gems, 0);
    case TransactionAction::ACTIVITY_REJECT: return moving(-tokens, -gems, 0);
    case TransactionAction::SESSION_FOR_TOKENS: return moving(-tokens, 0, 0);
    case TransactionAction::CHANGE_BALANCE: return moving(tokens, gems, money);
    }
    return std::nullopt;
}
