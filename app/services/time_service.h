#pragma once

#include "platform/core/clock.h"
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

    // The corrected clock as an object, for the services that are handed their clock:
    // it reads the stored offset anew at every call, as `now` does.
    const platform::Clock& clock() const { return clock_; }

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
    class CorrectedClock : public platform::Clock {
    public:
        explicit CorrectedClock(const AppSharedPreferences& preferences) : preferences_(preferences) {}
        qint64 nowMicros() const override;

    private:
        const AppSharedPreferences& preferences_;
    };

    AppSharedPreferences& preferences_;
    CorrectedClock clock_{preferences_};
};
