#pragma once

#include "app/extensions/time_of_day.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

// Zoned date-times (a QDateTime with its zone): day boundaries, comparisons and the
// date and time texts the screens show, in the selected interface language.
namespace TZDateTimeExtensions {

platform::Timestamp toTimestamp(const QDateTime& dateTime);
// 00:00 in the app time zone of the input's calendar date.
QDateTime toDayStart(const QDateTime& dateTime);
qint64 toDaySeconds(const QDateTime& dateTime);
bool isSameDate(const QDateTime& dateTime, const QDateTime& other);
// Days from the day of `today` to the day of `dateTime` (day starts in the app time
// zone, whole hours apart over 24, rounded): positive later, negative earlier.
qint64 daysFrom(const QDateTime& today, const QDateTime& dateTime);
// Whether the date is that of the reference moved back (or on) by 86,400 seconds.
bool isDayBefore(const QDateTime& dateTime, const QDateTime& reference);
bool isDayAfter(const QDateTime& dateTime, const QDateTime& reference);
bool greaterOrEq(const QDateTime& dateTime, const QDateTime& other);
bool lessOrEq(const QDateTime& dateTime, const QDateTime& other);

// Texts; an empty language means the selected interface language.
QString toFriendlyTime(const QDateTime& dateTime, bool removeSpaceBeforeAmPm = true, bool showMinutes = true,
                       const QString& language = {});
QString toShortFriendlyTime(const QDateTime& dateTime, const QString& language = {});
QString toFriendlyDate(const QDateTime& dateTime, bool hideCurrentYear = true, const QString& language = {});
QString toFriendlyDateTime(const QDateTime& dateTime, bool allowTodayTomorrowYesterday = false,
                           const QString& language = {});
QString toFriendlyTimeDate(const QDateTime& dateTime, const QString& language = {});
QString toDayOfTheWeekPlusFriendlyDate(const QDateTime& dateTime, const QDateTime& reference,
                                       const QString& language = {});
QString formatDateTimeDMHM(const QDateTime& dateTime, const QString& language = {});
QString formatDateTimeDDMMMM(const QDateTime& dateTime, const QString& language = {});
QString formatDate(const QDateTime& dateTime, const QString& language = {});
// The stored forms "yyyy-MM-dd" and "HH:mm:ss", language-neutral.
QString toDatabaseDate(const QDateTime& dateTime);
QString toDatabaseTime(const QDateTime& dateTime);

}  // namespace TZDateTimeExtensions

// Plain date-times (the device's own zone or UTC).
namespace DateTimeExtensions {

// The same instant in the app time zone; unchanged while that zone is UTC.
QDateTime _those(const QDateTime& dateTime);
platform::Timestamp toTimestamp(const QDateTime& dateTime);
// Midnight of the day the instant has in the app time zone, as a plain date-time.
QDateTime toDayStart(const QDateTime& dateTime);

}  // namespace DateTimeExtensions

namespace TimeOfDayExtensions {

// The time of day on the timestamp's calendar day in the app time zone (24:00 is
// 00:00 of the next day).
QDateTime toDateTime(const TimeOfDay& time, const platform::Timestamp& day);
QString toFriendlyTime(const TimeOfDay& time, const platform::Timestamp& day);
// "07:05:00".
QString formatWithSeconds(const TimeOfDay& time);

}  // namespace TimeOfDayExtensions
