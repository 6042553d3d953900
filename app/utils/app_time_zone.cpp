/*
 * Keeps one time zone in the current process state, UTC until a valid one is set, and builds
 * date-times in it. Names go through find(), which checks them and leaves the state untouched;
 * set() is what changes it.
 */
#include "app/utils/app_time_zone.h"

#include "app/utils/process_state.h"

namespace {
struct ZoneState {
    QTimeZone zone = QTimeZone::utc();
};
QTimeZone& current() { return ProcessState::current().get<ZoneState>().zone; }
}  // namespace

const QTimeZone& AppTimeZone::zone() { return current(); }

void AppTimeZone::set(const QTimeZone& zone) {
    // An invalid zone is ignored, so the former one stays in force.
    if (zone.isValid()) current() = zone;
}

bool AppTimeZone::isUtc() { return current().id() == QByteArrayLiteral("UTC"); }

std::optional<QTimeZone> AppTimeZone::find(const QString& name) {
    const QByteArray id = name.trimmed().toUtf8();
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id)) return std::nullopt;
    QTimeZone zone(id);
    if (!zone.isValid()) return std::nullopt;
    return zone;
}

QDateTime AppTimeZone::at(QDate date, QTime time, const QTimeZone& zone) {
    QDateTime result(date, time, zone);
    if (result.isValid()) return result;
    // In a gap: read the wall clock with the offset in force before the change.
    const qint64 wallAsUtc = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    // Example: clocks jump from 02:00 to 03:00 at UTC+1. 02:30 less 3600 s is 01:30 UTC, which the
    // zone shows as 03:30.
    const int before = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wallAsUtc - 86'400'000, QTimeZone::utc()));
    return QDateTime::fromMSecsSinceEpoch(wallAsUtc - qint64(before) * 1000, zone);
}

QDateTime AppTimeZone::fromMillis(qint64 millisSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch, current());
}
