#pragma once

#include "app/extensions/time_of_day.h"
#include "platform/value/value.h"

#include <QString>

// Whole-second counts (durations, times of day) as the short texts screens show.
namespace IntExtensions {

// "1h 5m", "2 hours", "5 min", "59 sec" with localised units; "—" for 0.
QString formatSecondsToHm(qint64 seconds);
// The largest unit alone from a day up ("2 days", "1 month"), else formatSecondsToHm.
QString formatSecondsToHrsMin(qint64 seconds);
// The two largest units from a day up ("1 year 1 month"), else formatSecondsToHm.
QString formatSecondsToTimePairs(qint64 seconds);
// "01:05", "-01:05", "100:00": hours and minutes, seconds dropped.
QString formatSeconds_HHmm(qint64 seconds);
// A time-zone offset in milliseconds as "+5:30".
QString millisToTimezoneFormat(qint64 milliseconds);
// Seconds since midnight as a time of day (86,400 gives 24:00).
TimeOfDay secondsToTimeOfDay(qint64 seconds);
// The friendly time of day of the seconds on the timestamp's day.
QString toFriendlyTimeOfDay(qint64 seconds, const platform::Timestamp& day);

}  // namespace IntExtensions
