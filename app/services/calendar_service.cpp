#include "app/services/calendar_service.h"

#include <QStringList>
#include <QTimeZone>

using namespace Qt::StringLiterals;

bool CalendarService::isMatched(const Calendar& calendar, const QDateTime& t) const {
    return _dateMatched(calendar, t) && calendar.isTimeSlotsMatched(t);
}

bool CalendarService::_dateMatched(const Calendar& calendar, const QDateTime& t) {
    const qint64 at = t.toMSecsSinceEpoch();
    const qint64 start = calendar.startDate.millisecondsSinceEpoch();
    if (at < start) return false;
    if (calendar.endDate && at >= calendar.endDate->millisecondsSinceEpoch()) return false;

    // Whole days from the start instant, each beginning at the start's time of day on
    // the wall clock of t's zone (the family's): across a clock change a day lasts 23 or
    // 25 hours, so fixed 24-hour blocks would move the boundary by an hour. A stored
    // interval of 0 or less counts as every day (or week) instead of dividing by 0.
    const qint64 interval = calendar.effectiveRepeatInterval();
    const QDate date = t.date();
    const QDateTime startLocal = QDateTime::fromMSecsSinceEpoch(start, t.timeZone());
    qint64 days = startLocal.date().daysTo(date);
    if (t.time() < startLocal.time()) --days;
    const QStringList& list = calendar.recurrenceList;

    switch (calendar.recurrenceType) {
    case RecurrenceType::DAILY: return interval == 1 || days % interval == 0;
    case RecurrenceType::WEEKEND:
    case RecurrenceType::WEEKDAYS:
    case RecurrenceType::WEEKLY:
        if (interval != 1 && (days / 7) % interval != 0) return false;
        return list.contains(englishWeekdayName(date.dayOfWeek()));
    case RecurrenceType::MONTHLY:
        return list.contains(QString::number(date.day()).rightJustified(2, u'0')) || list.contains(QString::number(date.day()));
    case RecurrenceType::ANNUALLY: {
        const QString d = QString::number(date.day());
        const QString dd = d.rightJustified(2, u'0');
        const QString m = QString::number(date.month());
        const QString mm = m.rightJustified(2, u'0');
        return list.contains(dd + u'-' + mm) || list.contains(d + u'-' + mm) || list.contains(dd + u'-' + m) ||
               list.contains(d + u'-' + m);
    }
    case RecurrenceType::NONE:
    case RecurrenceType::ONE_OFF: return list.contains(date.toString(u"dd-MM-yyyy"_s));
    }
    return false;
}
