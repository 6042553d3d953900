/*
 * Looks up the display titles of the calendar states and the schedule time types, each value
 * having its own key on a localisation page.
 */
#include "app/model/calendar/calendar_status.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace CalendarStatusExt {

QString title(CalendarStatus status) {
    switch (status) {
    case CalendarStatus::ACTIVE: return locText(u"calendar_status"_s, u"ACTIVE"_s);
    case CalendarStatus::PLANNED: return locText(u"calendar_status"_s, u"PLANNED"_s);
    case CalendarStatus::EXPIRED: return locText(u"calendar_status"_s, u"EXPIRED"_s);
    }
    // The switch has no default, so compilers can warn when a new enumerator lacks a title; a
    // value outside the enumerators gives an empty string.
    return {};
}

}  // namespace CalendarStatusExt

namespace ScheduleTimeTypeExt {

QString title(ScheduleTimeType type) {
    switch (type) {
    case ScheduleTimeType::DUE: return locText(u"calendar_timeslot_dialog"_s, u"due_time"_s);
    case ScheduleTimeType::RANGE: return locText(u"calendar_timeslot_dialog"_s, u"time_range_title"_s);
    case ScheduleTimeType::NO_DUE_TIME: return locText(u"calendar_timeslot_dialog"_s, u"no_due_time"_s);
    }
    return {};
}

}  // namespace ScheduleTimeTypeExt
