#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The months in calendar order.
KESTROVA_ENUM(MonthType,
    JANUARY,
    FEBRUARY,
    MARCH,
    APRIL,
    MAY,
    JUNE,
    JULY,
    AUGUST,
    SEPTEMBER,
    OCTOBER,
    NOVEMBER,
    DECEMBER)

namespace MonthTypeExt {
LocKey titleKey(MonthType value);
QString title(MonthType value);
// The position from 0 (JANUARY is 0), -1 for a value outside the list.
int number(MonthType value);
}  // namespace MonthTypeExt
