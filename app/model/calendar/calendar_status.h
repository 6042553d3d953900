#pragma once

#include "app/enum/enum_support.h"

#include <QString>

// The state of a calendar at an instant; never stored.
enum class CalendarStatus { ACTIVE, PLANNED, EXPIRED };

template <>
struct EnumNames<CalendarStatus> {
    static constexpr std::u16string_view typeName = u"CalendarStatus";
    static constexpr std::array<std::u16string_view, 3> names{u"ACTIVE", u"PLANNED", u"EXPIRED"};
};
inline QString toString(CalendarStatus v) { return enumToString(v); }

// How an activity's day is scheduled in the activity editor; never stored.
enum class ScheduleTimeType { DUE, RANGE, NO_DUE_TIME };

template <>
struct EnumNames<ScheduleTimeType> {
    static constexpr std::u16string_view typeName = u"ScheduleTimeType";
    static constexpr std::array<std::u16string_view, 3> names{u"DUE", u"RANGE", u"NO_DUE_TIME"};
};
inline QString toString(ScheduleTimeType v) { return enumToString(v); }

namespace CalendarStatusExt {
QString title(CalendarStatus status);
}

namespace ScheduleTimeTypeExt {
QString title(ScheduleTimeType type);
}
