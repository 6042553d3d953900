/*
 * Derives day boundaries, day comparisons and display texts from zoned date-times, plain
 * date-times and times of day. Localised date and time patterns go through formatIn, which falls
 * back to the interface language, while the stored forms fix their language instead. The current
 * year comes from the device clock read in the app time zone, so the same input can give a
 * different text after New Year. Date comparisons use the calendar date each value carries,
 * without converting it, so both sides should be in the same zone. Times of day are first placed
 * on a calendar day and then formatted like any zoned value.
 */
#include "app/extensions/date_time_extensions.h"

#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/date_format.h"
#include "app/utils/device_clock.h"
#include "app/utils/loc_key.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// Part of the lookup key, so the spelling must match the page that holds the texts;
// int_extensions.cpp uses the same one.
const QString kLocPage = u"data_time_extensions"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QString languageOr(const QString& language) { return language.isEmpty() ? appLanguageCode() : language; }

QString formatIn(const QString& pattern, const QString& language, const QDateTime& dateTime) {
    return getDateFormat(pattern, languageOr(language))->format(dateTime);
}

// The year of the device clock's present instant in the app time zone.
int currentYear() { return AppTimeZone::fromMillis(DeviceClock::nowMillis()).date().year(); }

}  // namespace

namespace TZDateTimeExtensions {

Timestamp toTimestamp(const QDateTime& dateTime) {
    return Timestamp::fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

// Takes the date as the input's own zone shows it and only then applies the app zone; the
// DateTimeExtensions version converts the instant first.
QDateTime toDayStart(const QDateTime& dateTime) { return AppTimeZone::at(dateTime.date(), QTime(0, 0)); }

// Reads the clock face, not the time elapsed since midnight, so a clock change earlier that day
// does not alter it: 01:02:03 gives 3600 + 120 + 3 = 3723. Milliseconds are dropped.
qint64 toDaySeconds(const QDateTime& dateTime) {
    const QTime t = dateTime.time();
    return qint64(t.hour()) * 3600 + t.minute() * 60 + t.second();
}

bool isSameDate(const QDateTime& dateTime, const QDateTime& other) { return dateTime.date() == other.date(); }

qint64 daysFrom(const QDateTime& today, const QDateTime& dateTime) {
    const qint64 apart = toDayStart(dateTime).toMSecsSinceEpoch() - toDayStart(today).toMSecsSinceEpoch();
    const qint64 hours = apart / 3'600'000;  // whole hours, truncated
    // Rounding absorbs clock changes: neighbouring day starts may lie 23 or 25 hours apart, and 23
    // / 24 = 0.96 and 25 / 24 = 1.04 both round to 1. Integer division would turn the 23-hour day
    // into 0.
    return qint64(std::round(double(hours) / 24.0));
}

bool isDayBefore(const QDateTime& dateTime, const QDateTime& reference) {
    return dateTime.date() == reference.addSecs(-86'400).date();
}

bool isDayAfter(const QDateTime& dateTime, const QDateTime& reference) {
    return dateTime.date() == reference.addSecs(86'400).date();
}

// Compares instants, so the two zones may differ, unlike in isSameDate.
bool greaterOrEq(const QDateTime& dateTime, const QDateTime& other) {
    return dateTime.toMSecsSinceEpoch() >= other.toMSecsSinceEpoch();
}

bool lessOrEq(const QDateTime& dateTime, const QDateTime& other) {
    return dateTime.toMSecsSinceEpoch() <= other.toMSecsSinceEpoch();
}

QString toFriendlyTime(const QDateTime& dateTime, bool removeSpaceBeforeAmPm, bool showMinutes, const QString& language) {
    QString text = formatIn(showMinutes ? u"jm"_s : u"j"_s, language, dateTime).toLower();
    if (removeSpaceBeforeAmPm) {
        // Both a narrow no-break space and a plain one can stand before the marker. The text is
        // already lower case here, so "PM" is matched as well.
        text.replace(u"\u202Fpm"_s, u"pm"_s);
        text.replace(u"\u202Fam"_s, u"am"_s);
        text.replace(u" pm"_s, u"pm"_s);
        text.replace(u" am"_s, u"am"_s);
    }
    return text;
}

// Drops the minutes on the full hour only if the text carries an am/pm marker. Without one, a bare
// hour such as "14" would not read as a time, so the minutes stay.
QString toShortFriendlyTime(const QDateTime& dateTime, const QString& language) {
    if (dateTime.time().minute() != 0) return formatIn(u"jm"_s, language, dateTime);
    const QString hourOnly = formatIn(u"j"_s, language, dateTime);
    if (hourOnly.contains(u"am"_s, Qt::CaseInsensitive) || hourOnly.contains(u"pm"_s, Qt::CaseInsensitive)) return hourOnly;
    return formatIn(u"jm"_s, language, dateTime);
}

QString toFriendlyDate(const QDateTime& dateTime, bool hideCurrentYear, const QString& language) {
    const bool hideYear = hideCurrentYear && dateTime.date().year() == currentYear();
    return formatIn(hideYear ? u"d MMM"_s : u"d MMM y"_s, language, dateTime);
}

QString toFriendlyDateTime(const QDateTime& dateTime, bool allowTodayTomorrowYesterday, const QString& language) {
    if (allowTodayTomorrowYesterday) {
        // The present in the app time zone; the day labels below fit only if dateTime is in that
        // zone too.
        const QDateTime now = AppTimeZone::fromMillis(DeviceClock::nowMillis());
        const QString time = toFriendlyTime(dateTime, true, true, language);
        // The translated text holds a "{}" that receives the time. Dates further away than one day
        // fall through to the full date below.
        if (isSameDate(dateTime, now)) return StringExtensions::inject(loc(u"today_day_of_week_plus"_s), time);
        if (isDayBefore(dateTime, now)) return StringExtensions::inject(loc(u"yesterday_day_of_week_plus"_s), time);
        if (isDayAfter(dateTime, now)) return StringExtensions::inject(loc(u"tomorrow_day_of_week_plus"_s), time);
    }
    return toFriendlyDate(dateTime, true, language) + u' ' + toFriendlyTime(dateTime, true, true, language);
}

QString toFriendlyTimeDate(const QDateTime& dateTime, const QString& language) {
    return toFriendlyTime(dateTime, true, true, language) + u' ' + toFriendlyDate(dateTime, true, language);
}

QString toDayOfTheWeekPlusFriendlyDate(const QDateTime& dateTime, const QDateTime& reference, const QString& language) {
    // The year is dropped by the device clock, but the today, yesterday and tomorrow labels follow
    // the reference, which need not be the present.
    const bool thisYear = dateTime.date().year() == currentYear();
    const QString text = formatIn(thisYear ? u"EEE, d MMM"_s : u"EEE, d MMM y"_s, language, dateTime);
    if (isSameDate(dateTime, reference)) return StringExtensions::inject(loc(u"today_day_of_week_plus"_s), text);
    if (isDayBefore(dateTime, reference)) return StringExtensions::inject(loc(u"yesterday_day_of_week_plus"_s), text);
    if (isDayAfter(dateTime, reference)) return StringExtensions::inject(loc(u"tomorrow_day_of_week_plus"_s), text);
    return text;
}

QString formatDateTimeDMHM(const QDateTime& dateTime, const QString& language) {
    const bool thisYear = dateTime.date().year() == currentYear();
    return formatIn(thisYear ? u"d MMM"_s : u"d MMM y"_s, language, dateTime) + u" | " +
           formatIn(u"jm"_s, language, dateTime);
}

QString formatDateTimeDDMMMM(const QDateTime& dateTime, const QString& language) {
    return formatIn(u"d MMMM"_s, language, dateTime);
}

QString formatDate(const QDateTime& dateTime, const QString& language) {
    return formatIn(u"yyyy-MM-dd HH:mm:ss"_s, language, dateTime);
}

// The fixed "en" keeps the stored text independent of the interface language, which formatDate
// follows.
QString toDatabaseDate(const QDateTime& dateTime) { return DateFormat(u"yyyy-MM-dd"_s, u"en"_s).format(dateTime); }

QString toDatabaseTime(const QDateTime& dateTime) { return DateFormat(u"HH:mm:ss"_s, u"en"_s).format(dateTime); }

}  // namespace TZDateTimeExtensions

namespace DateTimeExtensions {

QDateTime _those(const QDateTime& dateTime) {
    if (AppTimeZone::isUtc()) return dateTime;
    return dateTime.toTimeZone(AppTimeZone::zone());
}

Timestamp toTimestamp(const QDateTime& dateTime) {
    return Timestamp::fromMillisecondsSinceEpoch(_those(dateTime).toMSecsSinceEpoch());
}

// The app zone only picks the calendar date; outside the UTC branch the result is the start of
// that date on the device's own clock. startOfDay gives the first valid moment if a clock change
// skips midnight.
QDateTime toDayStart(const QDateTime& dateTime) {
    if (AppTimeZone::isUtc()) {
        // With a UTC app zone nothing is converted: the result keeps the input's own kind, be it
        // UTC, a named zone or local time.
        if (dateTime.timeSpec() == Qt::UTC) return QDateTime(dateTime.date(), QTime(0, 0), Qt::UTC);
        if (dateTime.timeSpec() == Qt::TimeZone) return AppTimeZone::at(dateTime.date(), QTime(0, 0), dateTime.timeZone());
        return dateTime.date().startOfDay(Qt::LocalTime);
    }
    return _those(dateTime).date().startOfDay(Qt::LocalTime);
}

}  // namespace DateTimeExtensions

namespace TimeOfDayExtensions {

QDateTime toDateTime(const TimeOfDay& time, const Timestamp& day) {
    const QDate date = TimestampExtensions::toDateTime(day).date();
    // Hours of 24 and more run into the next days; minutes likewise into hours.
    const qint64 minutes = qint64(time.hour) * 60 + time.minute;
    // Floor division, so that negative times land on an earlier day: 25:30 is 1530 minutes, giving
    // day 1 and 90 minutes, or 01:30. For -30 minutes, (30 + 1439) / 1440 = 1 gives day -1 and
    // 1410 minutes, or 23:30. The remainder thus stays within 0 to 1439, as QTime needs.
    const qint64 days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    const qint64 within = minutes - days * 1440;
    return AppTimeZone::at(date.addDays(days), QTime(int(within / 60), int(within % 60)));
}

QString toFriendlyTime(const TimeOfDay& time, const Timestamp& day) {
    return TZDateTimeExtensions::toFriendlyTime(toDateTime(time, day));
}

// Does not wrap at midnight: 24:00 gives "24:00:00".
QString formatWithSeconds(const TimeOfDay& time) {
    return QString::number(time.hour).rightJustified(2, u'0') + u':' + QString::number(time.minute).rightJustified(2, u'0') +
           u":00";
}

}  // namespace TimeOfDayExtensions
