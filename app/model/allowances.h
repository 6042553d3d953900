#pragma once

#include "app/enum/user_type.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The screen-time budget of one weekday, in whole seconds.
class Day {
public:
    Day(qint64 limitSeconds, qint64 maxSeconds, qint64 warningSeconds)
        : limitSeconds(limitSeconds), maxSeconds(maxSeconds), warningSeconds(warningSeconds) {}

    // Absent or null keys read 0, 86400, 0. A fractional number fails the enclosing
    // parse; a whole number stored as a double (3600.0) reads as that number.
    static Day fromJson(const platform::ValueMap& map);
    // {"limitSeconds", "maxSeconds", "warningSeconds"}; also the JSON form.
    platform::ValueMap forRequest() const;
    platform::ValueMap toJson() const { return forRequest(); }

    QString toString() const;

    friend bool operator==(const Day&, const Day&) = default;

    qint64 limitSeconds = 0;
    qint64 maxSeconds = 86400;
    qint64 warningSeconds = 0;
};

size_t qHash(const Day& day, size_t seed = 0) noexcept;

// A Day for each weekday: the daily limits of a mode, or a child's daily allowance.
class Allowances {
public:
    struct Changes {
        std::optional<Day> mon, tue, wed, thu, fri, sat, sun;
    };

    Allowances(Day mon, Day tue, Day wed, Day thu, Day fri, Day sat, Day sun)
        : mon(mon), tue(tue), wed(wed), thu(thu), fri(fri), sat(sat), sun(sun) {}

    // Every weekday key must hold a map; a missing day fails the enclosing parse.
    static Allowances fromJson(const platform::ValueMap& map);
    // Keys in weekday order "mon" … "sun".
    platform::ValueMap forRequest() const;
    // The same entries with the keys in alphabetical order, as the mode editor edits them.
    platform::ValueMap toJson() const;
    Allowances copyWith(const Changes& changes) const;

    // The allowances of a new family member: 23 hours every day for a parent; one free
    // hour of five on weekdays and two of seven at weekends for a child. Warnings 30 min.
    static Allowances getInstance(UserType userType);

    // The Day of the date-time's weekday, in its own time zone.
    const Day& get(const QDateTime& dateTime) const;
    // The Day of a weekday number, 1 (Monday) to 7 (Sunday).
    const Day& ofWeekday(int weekday) const;

    friend bool operator==(const Allowances&, const Allowances&) = default;

    Day mon, tue, wed, thu, fri, sat, sun;
};

size_t qHash(const Allowances& allowances, size_t seed = 0) noexcept;
