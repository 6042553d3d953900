#pragma once

#include "app/services/corrected_clock.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;

// The one clock of the family: the computer's clock plus the offset the server
// supplies, and dates in the family time zone (the app time zone). Every operation
// reads the stored offset anew, so a new offset counts from the next call.
class TimeService {
public:
    explicit TimeService(AppSharedPreferences& preferences);

    // The corrected clock that services are handed: the same reading as `now`.
    const CorrectedClock& clock() const { return clock_; }

    // The same readings through the process's own preferences, for callers not yet
    // handed the clock.

    // The corrected present instant, in whole milliseconds.
    static platform::Timestamp now();
    // `now` as a date-time of the family zone.
    static QDateTime dateTimeNow();
    static QDateTime nowAtDayStart();
    static QDateTime nowAtDayEnd();  // 23:59:59
    static qint64 nowAsDaySeconds();
    // "mon" … "sun" for today in the family zone.
    static QString getWeekDayName();
    // "dd-MM-yyyy" as 00:00 of that day in the family zone; another form is an error.
    static platform::Expected<QDateTime> parseToDateTime(const QString& date);
    // Days from today to the date-time's day: positive later, negative earlier, 0
    // for none.
    static qint64 daysAgo(const std::optional<QDateTime>& dateTime);
    // The date-time's friendly clock time in the named zone; none without a zone or
    // for a zone the database does not hold (logged).
    static std::optional<QString> getFamilyLocalTime(const QDateTime& dateTime, const std::optional<QString>& zoneName);

    // Stores the zone and offset the server reports when they changed, and installs
    // the zone as the app time zone (an unknown one is logged and not installed).
    QCoro::Task<void> setTimeZone(std::optional<QString> zoneName, qint64 offsetSeconds);

    // Start-up: installs the cached zone, or drops a cached name the database does
    // not hold (the app time zone then stays UTC).
    static void restoreCachedTimeZone(AppSharedPreferences& preferences);

private:
    AppSharedPreferences& preferences_;
    CorrectedClock clock_;
};
