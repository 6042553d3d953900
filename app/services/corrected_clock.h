#pragma once

#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

class AppSharedPreferences;

// The corrected clock as an object: the computer's clock plus the offset the server
// supplies, with dates in the family time zone (the app time zone). Services are
// handed it (through the time service) instead of reading a static clock, so every
// "now" of a service is the corrected one. Each read takes the stored offset anew,
// so a new offset counts from the next call.
class CorrectedClock {
public:
    explicit CorrectedClock(const AppSharedPreferences& preferences);

    // The corrected present instant, in whole milliseconds.
    platform::Timestamp now() const;
    // `now` as a date-time of the family zone.
    QDateTime dateTimeNow() const;
    QDateTime nowAtDayStart() const;
    QDateTime nowAtDayEnd() const;  // 23:59:59
    qint64 nowAsDaySeconds() const;
    // "mon" … "sun" for today in the family zone.
    QString getWeekDayName() const;
    // Days from today to the date-time's day: positive later, negative earlier, 0
    // for none.
    qint64 daysAgo(const std::optional<QDateTime>& dateTime) const;

private:
    const AppSharedPreferences& preferences_;
};
