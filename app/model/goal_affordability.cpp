#include "app/model/goal_affordability.h"

#include "app/model/fixed_amount.h"

#include <algorithm>
#include <cmath>

GoalAffordability GoalAffordability::of(double gems, qint64 cost) {
    using namespace FixedAmount;
    // Beyond any family's balance: kept in range so the sums cannot overflow.
    constexpr double kMostGems = 1e12;
    const double held = std::isfinite(gems) ? std::clamp(gems, -kMostGems, kMostGems) : 0.0;
    const qint64 price = std::clamp<qint64>(cost, 0, qint64(kMostGems));
    const qint64 left = toUnits(held, kTokenScale) - price * kTokenScale;
    return {.canUnlock = std::isfinite(gems) && left >= 0, .remaining = fromUnits(left, kTokenScale)};
}
