/*
 * Turns signed second counts into short localised texts and times of day. The formatters split the
 * count with _ParsedTime, put its sign in front and choose units by size; below a day the longer
 * forms hand over to formatSecondsToHm. Times of day go through TimeOfDay to the date-time
 * formatter instead.
 */
#include "app/extensions/int_extensions.h"

#include "app/extensions/date_time_extensions.h"
#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"data_time_extensions"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// A signed second count split for display; every part but the sign is a total of
// the absolute value, not a remainder (except minutes and seconds).
struct _ParsedTime {
    explicit _ParsedTime(qint64 s) {
        sign = s < 0 ? u"-"_s : QString();
        // The magnitude of the most negative count still fits once made unsigned.
        const quint64 x = s < 0 ? quint64(0) - quint64(s) : quint64(s);
        // Years count 365 days and months 30, so 360 days are 12 months but not yet a year.
        years = qint64(x / 31'536'000);
        months = qint64(x / 2'592'000);
        days = qint64(x / 86'400);
        hours = qint64(x / 3'600);
        minutes = qint64((x / 60) % 60);
        seconds = qint64(x % 60);
    }
    QString hoursZero() const { return QString::number(hours).rightJustified(2, u'0'); }
    QString minutesZero() const { return QString::number(minutes).rightJustified(2, u'0'); }

    QString sign;
    qint64 years = 0;
    qint64 months = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
};

// Only exactly 1 takes the singular; 0 takes the plural.
QString unit(qint64 n, const QString& singular, const QString& plural) { return n == 1 ? loc(singular) : loc(plural); }

QString amount(qint64 n, const QString& singular, const QString& plural) {
    return QString::number(n) + u' ' + unit(n, singular, plural);
}

}  // namespace

namespace IntExtensions {

// Hours are a total, so 25 hours stay "25 hours". Seconds show only below a minute: 7205 gives "2
// hours", 3900 gives "1h 5m".
QString formatSecondsToHm(qint64 s) {
    if (s == 0) return u"\u2014"_s;
    const _ParsedTime p(s);
    if (p.hours != 0 && p.minutes != 0)
        return p.sign + QString::number(p.hours) + loc(u"h"_s) + u' ' + QString::number(p.minutes) + loc(u"m"_s);
    if (p.hours != 0) return p.sign + amount(p.hours, u"hour"_s, u"hours"_s);
    if (p.minutes != 0) return p.sign + QString::number(p.minutes) + u' ' + loc(u"min"_s);
    return p.sign + QString::number(p.seconds) + u' ' + loc(u"sec"_s);
}

// Smaller units are dropped, not rounded: 47 hours give "1 day".
QString formatSecondsToHrsMin(qint64 s) {
    const _ParsedTime p(s);
    if (p.years >= 1) return p.sign + amount(p.years, u"year"_s, u"years"_s);
    if (p.months >= 1) return p.sign + amount(p.months, u"month"_s, u"months"_s);
    if (p.days >= 1) return p.sign + amount(p.days, u"day"_s, u"days"_s);
    return formatSecondsToHm(s);
}

// The parts are totals, so the second unit is what remains after taking out the first: 45 days are
// 1 month and 45 - 30 = 15 days, 26 hours are 1 day and 26 - 24 = 2 hours.
QString formatSecondsToTimePairs(qint64 s) {
    const _ParsedTime p(s);
    QString first;
    qint64 rest = 0;
    QString restSingular;
    QString restPlural;
    if (p.years >= 1) {
        first = amount(p.years, u"year"_s, u"years"_s);
        rest = p.months - 12 * p.years;
        restSingular = u"month"_s;
        restPlural = u"months"_s;
    } else if (p.months >= 1) {
        first = amount(p.months, u"month"_s, u"months"_s);
        rest = p.days - 30 * p.months;
        restSingular = u"day"_s;
        restPlural = u"days"_s;
    } else if (p.days >= 1) {
        first = amount(p.days, u"day"_s, u"days"_s);
        rest = p.hours - 24 * p.days;
        restSingular = u"hour"_s;
        restPlural = u"hours"_s;
    } else {
        return formatSecondsToHm(s);
    }
    // A second unit of zero is left out: exactly 24 hours give "1 day".
    if (rest < 1) return p.sign + first;
    return p.sign + first + u' ' + amount(rest, restSingular, restPlural);
}

QString formatSeconds_HHmm(qint64 s) {
    const _ParsedTime p(s);
    return p.sign + p.hoursZero() + u':' + p.minutesZero();
}

QString millisToTimezoneFormat(qint64 ms) {
    const _ParsedTime p(ms / 1000);  // truncated toward zero
    // The sign comes from ms because p.sign is empty for positive counts, while an offset needs
    // its "+": 19,800,000 ms are 19,800 s, giving "+5:30", and 0 gives "+0:00".
    return (ms < 0 ? u"-"_s : u"+"_s) + QString::number(p.hours) + u':' + p.minutesZero();
}

// Seconds within the minute are dropped: 27,900 is 7 hours and 2700 seconds, giving 7:45. Hours do
// not wrap; 24 and above are carried into the next day by TimeOfDayExtensions::toDateTime.
TimeOfDay secondsToTimeOfDay(qint64 s) {
    qint64 within = s % 3600;
    if (within < 0) within += 3600;
    return TimeOfDay{int(s / 3600), int(within / 60)};
}

QString toFriendlyTimeOfDay(qint64 seconds, const platform::Timestamp& day) {
    return TimeOfDayExtensions::toFriendlyTime(secondsToTimeOfDay(seconds), day);
}

}  // namespace IntExtensions
