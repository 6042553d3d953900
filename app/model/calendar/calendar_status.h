#pragma once

#include "app/utils/enum_support.h"

#include <QString>

// The state of a calendar at an instant; never stored.
KESTROVA_ENUM(CalendarStatus, ACTIVE, PLANNED, EXPIRED)

// How an activity's day is scheduled in the activity editor; never stored.
KESTROVA_ENUM(ScheduleTimeType, DUE, RANGE, NO_DUE_TIME)

namespace CalendarStatusExt {
QString title(CalendarStatus status);
}

namespace ScheduleTimeTypeExt {
QString title(ScheduleTimeType type);
}
