/*
 * Forwards each question to the calendar and returns its answer for `t` unchanged.
 */
#include "app/services/calendar_service.h"

bool CalendarService::isMatched(const Calendar& calendar, const QDateTime& t) const { return calendar.isMatched(t); }

bool CalendarService::_dateMatched(const Calendar& calendar, const QDateTime& t) { return calendar.isDateMatched(t); }
