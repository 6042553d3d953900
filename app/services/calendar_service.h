#pragma once

#include "app/model/calendar/calendar.h"

#include <QDateTime>

// Decides whether a calendar covers a moment, in the app time zone. Holds nothing; the
// rule itself is the calendar's own, which the back end shares.
class CalendarService {
public:
    // The day rule and the time-of-day rule both hold at t.
    bool isMatched(const Calendar& calendar, const QDateTime& t) const;
    // The day rule: within the date range and picked by the recurrence.
    static bool _dateMatched(const Calendar& calendar, const QDateTime& t);
};
