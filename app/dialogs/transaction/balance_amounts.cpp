/*
 * Converts between typed text, numbers and the amounts of an ActivityReward, with the currency
 * choosing the rounding, the member and the format. The functions keep no state.
 */
#include "app/dialogs/transaction/balance_amounts.h"

#include "app/model/fixed_amount.h"
#include "app/model/friendly_token_gems.h"

#include <cmath>

std::optional<double> BalanceAmounts::parse(const QString& text) {
    bool ok = false;
    // The whole text must be a number in the C locale: " 1.5 " gives 1.5, while "1,5" gives none.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

double BalanceAmounts::valueOr0(const QString& text) { return parse(text).value_or(0); }

double BalanceAmounts::scaled(BalanceCurrency currency, double value) {
    return currency == BalanceCurrency::money ? FixedAmount::money(value) : FixedAmount::tokens(value);
}

QString BalanceAmounts::fieldText(double value) { return FriendlyTokenGems::toFriendlyPoints(value, true); }

double BalanceAmounts::of(const ActivityReward& reward, BalanceCurrency currency) {
    switch (currency) {
    case BalanceCurrency::tokens: return reward.tokens;
    case BalanceCurrency::gems: return reward.gems;
    case BalanceCurrency::money: return reward.poketMoney;
    }
    // Reached just for a value outside the enum; with no default case, compilers can warn about a
    // currency not handled.
    return 0;
}

// Does not call scaled(), so rounding is up to the caller.
void BalanceAmounts::set(ActivityReward& reward, BalanceCurrency currency, double value) {
    switch (currency) {
    case BalanceCurrency::tokens: reward.tokens = value; break;
    case BalanceCurrency::gems: reward.gems = value; break;
    case BalanceCurrency::money: reward.poketMoney = value; break;
    }
}

// currencyCode matters for money alone, bigNumberDecimal for tokens and gems alone.
QString BalanceAmounts::shown(BalanceCurrency currency, double value, std::optional<CurrencyEnum> currencyCode,
                              bool bigNumberDecimal) {
    if (currency == BalanceCurrency::money) return FriendlyTokenGems::toFriendlyMoneyPoints(value, currencyCode);
    return FriendlyTokenGems::toFriendlyPoints(value, bigNumberDecimal);
}
