#pragma once

#include "app/utils/enum_support.h"

#include <QString>

// A window of recent history that a chart or a map shows, counted back from now.
KESTROVA_ENUM(Range, HOUR_1, HOURS_3, HOURS_6, HOURS_12, HOURS_24, HOURS_48)

namespace RangeExt {
// Its length in hours.
int value(Range range);
// "6 hours", in the selected language, read each time it is asked.
QString title(Range range);
}  // namespace RangeExt
