#pragma once

#include <QString>

#include <chrono>

namespace DurationExtensions {

// The largest whole unit in fixed English, always plural ("1 days", "5 minutes");
// "-" below a second and for negative durations.
QString toFriendlyFormat(std::chrono::microseconds duration);

}  // namespace DurationExtensions

namespace DoubleExtensions {

// Rounded to n decimal places, halves away from zero (a negative n rounds to tens,
// hundreds …). v × 10^n must be finite.
double toPrecision(double value, int n);

}  // namespace DoubleExtensions
