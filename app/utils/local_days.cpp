/*
 * Maps instants to local dates, remembering for each UTC day the zone's offset and whether it
 * holds all day.
 */
#include "app/utils/local_days.h"

#include <QDateTime>

namespace {
constexpr qint64 kLocalDaysDayMs = 86'400'000;

qint64 localDaysDayNumber(qint64 ms) {
    // Rounds down also before 1970, where plain division would round towards zero: -1 ms is day
    // -1, not day 0.
    return ms >= 0 ? ms / kLocalDaysDayMs : -((-ms + kLocalDaysDayMs - 1) / kLocalDaysDayMs);
}
}  // namespace

LocalDays::LocalDays(QTimeZone zone) : zone_(std::move(zone)) {}

QDate LocalDays::dayOf(qint64 msSinceEpoch) {
    const qint64 day = localDaysDayNumber(msSinceEpoch);
    auto known = days_.constFind(day);
    if (known == days_.constEnd()) {
        const qint64 dayStart = day * kLocalDaysDayMs;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(dayStart, QTimeZone::utc());
        SteadyDay steady{zone_.offsetFromUtc(start), true};
        if (zone_.hasTransitions()) {
            const QTimeZone::OffsetData next = zone_.nextTransition(start);
            // A change exactly at the next midnight UTC belongs to the next day.
            steady.steady = !next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() >= dayStart + kLocalDaysDayMs;
        }
        known = days_.insert(day, steady);
    }
    if (!known->steady) return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, zone_).date();
    const qint64 local = msSinceEpoch + qint64(known->offsetSeconds) * 1000;
    // At +2 h, 23:30 UTC on day 0 becomes 91,800,000 ms, which is day 1.
    return QDate(1970, 1, 1).addDays(localDaysDayNumber(local));
}
