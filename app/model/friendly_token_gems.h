#pragma once

#include "app/enum/currency_enum.h"

#include <QString>

#include <optional>

// Short texts of amounts for cards, chips and tables.
namespace FriendlyTokenGems {

// Tokens and gems: small and fractional amounts as they are ("7.5"), large ones cut
// (not rounded) to one decimal with a suffix ("1.5K"), the rest floored ("12").
QString toFriendlyPoints(double amount, bool bigNumberDecimal = false);

// Money with its currency's symbol (that of USD when none): two decimals below 10,
// none from 10, and one rounded decimal with a suffix from 1000 ("$2.0K").
QString toFriendlyMoneyPoints(double amount, std::optional<CurrencyEnum> currency);

// The symbol printed before a money amount.
QString currencySymbol(CurrencyEnum currency);

}  // namespace FriendlyTokenGems
