/*
 * Adds the stored offset to the computer's clock and derives the other readings from that sum.
 * now() gives the corrected instant and dateTimeNow() turns it into a date-time; the day bounds,
 * the seconds of the day, the weekday name and the distance in days all start from dateTimeNow().
 */
#include "app/services/corrected_clock.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/services/app_shared_preferences.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;

CorrectedClock::CorrectedClock(const AppSharedPreferences& preferences) : preferences_(preferences) {}

Timestamp CorrectedClock::now() const {
    const qint64 offset = preferences_.getCorrectionTimeOffset();
    // The offset counts seconds and the clock milliseconds: an offset of -90 moves the instant
    // back by 90000 ms.
    return Timestamp::fromMillisecondsSinceEpoch(DeviceClock::nowMillis() + offset * 1000);
}

QDateTime CorrectedClock::dateTimeNow() const { return TimestampExtensions::toDateTime(now()); }

QDateTime CorrectedClock::nowAtDayStart() const { return AppTimeZone::at(dateTimeNow().date(), QTime(0, 0)); }

QDateTime CorrectedClock::nowAtDayEnd() const { return AppTimeZone::at(dateTimeNow().date(), QTime(23, 59, 59)); }

qint64 CorrectedClock::nowAsDaySeconds() const { return TZDateTimeExtensions::toDaySeconds(dateTimeNow()); }

QString CorrectedClock::getWeekDayName() const {
    static const QStringList kCorrectedClockWeekDays{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s,
                                                     u"fri"_s, u"sat"_s, u"sun"_s};
    // Qt numbers the days from Monday as 1, so Wednesday, 3, reads index 2, "wed".
    return kCorrectedClockWeekDays.value(dateTimeNow().date().dayOfWeek() - 1);
}

qint64 CorrectedClock::daysAgo(const std::optional<QDateTime>& dateTime) const {
    return dateTime ? TZDateTimeExtensions::daysFrom(dateTimeNow(), *dateTime) : 0;
}
