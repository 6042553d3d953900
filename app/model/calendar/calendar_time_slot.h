#pragma once

#include "app/utils/tuple.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

class RecordLog;

// One window of a day: seconds after local midnight from `startTime` (inclusive) to
// `endTime` (exclusive). An end of 0 means midnight at the end of the day; a slot from
// 0 to 0 is the all-day slot.
class CalendarTimeSlot {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<qint64> startTime;
        std::optional<qint64> endTime;
    };

    CalendarTimeSlot() = default;
    CalendarTimeSlot(std::optional<QString> id, qint64 startTime, qint64 endTime)
        : id(std::move(id)), startTime(startTime), endTime(endTime) {}

    // The slot of a stored map, or none after reporting to `log` why it could not be read.
    static std::optional<CalendarTimeSlot> fromDocumentSnapshot(const platform::ValueMap& map, RecordLog& log);
    // {"id", "startTime", "endTime"}.
    platform::ValueMap forRequest() const;
    CalendarTimeSlot copyWith(const Changes& changes) const;

    // A slot from midnight to the given end (by default the all-day slot).
    static CalendarTimeSlot instance(qint64 endTime = 0);

    bool isAllDay() const { return startTime == 0 && endTime == 0; }
    // Whether the end is midnight (0 or 86,400).
    bool endsAtMidnight() const { return endTime == 0 || endTime == 86'400; }
    // Whether the second of the day falls in the window.
    bool holds(qint64 secondOfDay) const;
    // Whether two windows share a moment; windows that only touch do not.
    bool overlaps(const CalendarTimeSlot& other) const;

    // (not yet over, seconds left until the end) at a time; the seconds of the time
    // are ignored.
    Tuple<bool, qint64> getTimeLeft(const QDateTime& time) const;

    QString prettyTitle(const platform::Timestamp& day) const;
    QString activityDueTitle(const platform::Timestamp& day) const;
    QString activityTimeDescription(const platform::Timestamp& day, bool becomesOverdue = false,
                                    bool isRepeating = false) const;

    // Seconds of the day as "HH:mm" (86,400 gives "00:00").
    static QString to24StringFormat(qint64 seconds);

    QString toString() const;
    friend bool operator==(const CalendarTimeSlot&, const CalendarTimeSlot&) = default;

    std::optional<QString> id;
    qint64 startTime = 0;
    qint64 endTime = 0;
};

size_t qHash(const CalendarTimeSlot& slot, size_t seed = 0) noexcept;
