#pragma once

#include "app/enum/currency_enum.h"
#include "app/model/activity_reward.h"
#include "app/widget/labels/balance_pictures.h"

#include <QString>

#include <optional>

// How the balance dialogs read, round and write amounts: a finite decimal number,
// rounded to its currency's fixed-point scale (tokens and gems in thousandths, money in
// hundredths).
namespace BalanceAmounts {

// The text as a finite decimal number; none for anything else (letters, "inf", blank).
std::optional<double> parse(const QString& text);
// The same, 0 when it is not one.
double valueOr0(const QString& text);
// `value` on its currency's scale.
double scaled(BalanceCurrency currency, double value);
// A field's text of `value`: a whole number without decimals, else one decimal.
QString fieldText(double value);
// The amount of `currency` in `reward`, and `reward` with it set.
double of(const ActivityReward& reward, BalanceCurrency currency);
void set(ActivityReward& reward, BalanceCurrency currency, double value);
// A balance shown short: tokens and gems in points, money with the currency's symbol.
QString shown(BalanceCurrency currency, double value, std::optional<CurrencyEnum> currencyCode, bool bigNumberDecimal);

}  // namespace BalanceAmounts
