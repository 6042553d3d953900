#pragma once

#include "platform/value/value.h"

#include <QString>

// What the "/goals" page request carries: the inner tab that opens first (0 the goals,
// 1 the children's unlock requests).
struct GoalsScreenArguments {
    int initialInnerTabIndex = 0;

    // From the page request's map, whose "initialInnerTabIndex" is a number or, from an
    // address, its text; 0 when absent or not a whole number.
    static GoalsScreenArguments fromValue(const platform::Value& arguments);
    static GoalsScreenArguments fromRoutingData(const QString& initialInnerTabIndex);
};
