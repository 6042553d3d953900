/*
 * Words a duration by its largest whole unit and rounds doubles to a number of decimal places.
 */
#include "app/extensions/duration_extensions.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace DurationExtensions {

QString toFriendlyFormat(std::chrono::microseconds duration) {
    using namespace std::chrono;
    // Each part truncated toward zero, so every part of a negative duration is ≤ 0.
    const qint64 us = duration.count();
    // 26 hours give 1 day and a remainder of 2 hours, but the first positive part wins, so the
    // text is "1 days".
    const qint64 days = us / 86'400'000'000LL;
    const qint64 hours = (us / 3'600'000'000LL) % 24;
    const qint64 minutes = (us / 60'000'000LL) % 60;
    const qint64 seconds = (us / 1'000'000LL) % 60;
    if (days > 0) return QString::number(days) + u" days";
    if (hours > 0) return QString::number(hours) + u" hours";
    if (minutes > 0) return QString::number(minutes) + u" minutes";
    if (seconds >= 1) return QString::number(seconds) + u" seconds";
    return u"-"_s;
}

}  // namespace DurationExtensions

namespace DoubleExtensions {

// Scales, rounds and scales back: 12.34 with n = 1 goes 123.4, 123, 12.3.
double toPrecision(double value, int n) {
    const double p = std::pow(10.0, double(n));
    return std::round(value * p) / p;
}

}  // namespace DoubleExtensions
