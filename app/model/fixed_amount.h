#pragma once

#include <QtGlobal>

#include <cmath>

// Amounts of the family economy in fixed point: tokens and gems in thousandths, money in
// hundredths. Sums of binary fractions drift (0.1 added a thousand times is not 100), so
// every total, balance and comparison is made on whole units and stored rounded to them.
namespace FixedAmount {

inline constexpr qint64 kTokenScale = 1000;  // tokens and gems
inline constexpr qint64 kMoneyScale = 100;

inline qint64 toUnits(double value, qint64 scale) { return std::llround(value * double(scale)); }
inline double fromUnits(qint64 units, qint64 scale) { return double(units) / double(scale); }
inline double rounded(double value, qint64 scale) { return fromUnits(toUnits(value, scale), scale); }
inline double sum(double a, double b, qint64 scale) { return fromUnits(toUnits(a, scale) + toUnits(b, scale), scale); }

inline double tokens(double value) { return rounded(value, kTokenScale); }
inline double money(double value) { return rounded(value, kMoneyScale); }
inline double addTokens(double a, double b) { return sum(a, b, kTokenScale); }
inline double addMoney(double a, double b) { return sum(a, b, kMoneyScale); }

}  // namespace FixedAmount
