#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <optional>

// The app time zone: the family's zone in which every "today", day start, weekday
// and friendly date is taken. One per process state; UTC until start-up restores the
// cached zone or the time service installs the one the back end reports. Never the
// process environment's zone.
class AppTimeZone {
public:
    static const QTimeZone& zone();
    static void set(const QTimeZone& zone);
    static bool isUtc();

    // The zone of the time-zone database with that name, or none when it holds none.
    static std::optional<QTimeZone> find(const QString& name);

    // The zoned date-time at a wall-clock date and time of a zone. A time that the
    // clocks skip (a spring-forward gap) moves forward by the gap, as the wall clock
    // would read it; an ambiguous one takes the zone's default reading.
    static QDateTime at(QDate date, QTime time, const QTimeZone& zone);
    // The same in the app time zone.
    static QDateTime at(QDate date, QTime time) { return at(date, time, zone()); }
    // The instant as a zoned date-time of the app time zone.
    static QDateTime fromMillis(qint64 millisSinceEpoch);
};
