#pragma once

#include <QString>

// Short texts of amounts for cards, chips and tables.
namespace FriendlyTokenGems {

// Tokens and gems: small and fractional amounts as they are ("7.5"), large ones cut
// (not rounded) to one decimal with a suffix ("1.5K"), the rest floored ("12").
QString toFriendlyPoints(double amount, bool bigNumberDecimal = false);

}  // namespace FriendlyTokenGems
