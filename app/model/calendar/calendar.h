#pragma once

#include "app/enum/recurrence_type.h"
#include "app/model/calendar/calendar_status.h"
#include "app/model/calendar/calendar_time_slot.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// On which days, and at which times of those days, something applies: the schedule of
// a mode rule, an activity or a template, and the repetition of a recurring
// transaction. Embedded as a map in its owner's list; never a document of its own.
// Day arithmetic happens in the app time zone.
class Calendar {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> title;
        std::optional<platform::Timestamp> startDate;
        // Present: replaces the end, which may itself be none (the copy drops its end).
        std::optional<std::optional<platform::Timestamp>> endDate;
        std::optional<std::vector<CalendarTimeSlot>> timeSlots;
        std::optional<RecurrenceType> recurrenceType;
        std::optional<QStringList> recurrenceList;
        std::optional<qint64> repeatInterval;
    };

    Calendar() = default;
    Calendar(std::optional<QString> id, std::optional<QString> title, platform::Timestamp startDate,
             std::optional<platform::Timestamp> endDate, std::vector<CalendarTimeSlot> timeSlots,
             RecurrenceType recurrenceType, QStringList recurrenceList, qint64 repeatInterval = 1);

    // The calendar of a stored map, or none after reporting to `log` why it could not
    // be read.
    static std::optional<Calendar> fromDocumentSnapshot(const platform::ValueMap& map, RecordLog& log);
    // The calendars of a stored list in order (null gives none); unreadable calendars
    // are left out and reported to `log`. A value that is not a list, or an element
    // that is not a map, raises RecordFormatError for the owner's reader.
    static std::vector<Calendar> fromDocumentSnapshotAsList(const platform::Value& value, RecordLog& log);
    platform::ValueMap forRequest() const;
    Calendar copyWith(const Changes& changes) const;

    // Factories: no id, no title, interval 1, one all-day slot. `instance` starts at
    // `now`, the caller's present instant.
    static Calendar instance(RecurrenceType recurrenceType, const platform::Timestamp& now);
    static Calendar instanceDaily(const platform::Timestamp& start, std::optional<platform::Timestamp> endDate = std::nullopt);
    static Calendar instanceWeekdays(const platform::Timestamp& start);
    static Calendar instanceWeekend(const platform::Timestamp& start);
    static Calendar instanceNone(const platform::Timestamp& start);
    static Calendar instanceOneOff(const platform::Timestamp& start);

    // By the weight of the recurrence type: DAILY first, ONE_OFF last.
    int compareTo(const Calendar& other) const;
    // Whether a slot holds the time of day of the date-time (no slots: every time).
    bool isTimeSlotsMatched(const QDateTime& time) const;
    // The day rule at t, read on the wall clock of t's zone (the family's): within the
    // date range and picked by the recurrence.
    bool isDateMatched(const QDateTime& t) const;
    // Whether the calendar covers t: the day rule and a slot both hold.
    bool isMatched(const QDateTime& t) const { return isDateMatched(t) && isTimeSlotsMatched(t); }
    CalendarStatus getStatus(const platform::Timestamp& at) const;
    // A week after the last instant the calendar can cover; none when open-ended.
    std::optional<platform::Timestamp> getTtl() const;
    QString prettyTitle(const platform::Timestamp& day, bool showTimeslots = true) const;
    // Whether the two date ranges overlap.
    bool overlap(const Calendar& other) const;
    // Whether both can cover one same day and time: overlapping date ranges, a day
    // both recurrences can pick, and overlapping slots.
    bool clashesWith(const Calendar& other) const;
    // The calendars of the set that clash with another one of the set (not equal to
    // it in value), in the order given.
    static std::vector<Calendar> overlapCalendars(const std::vector<Calendar>& calendars);

    // The repeat interval the day rule uses: a stored 0 or less counts as 1.
    qint64 effectiveRepeatInterval() const { return repeatInterval < 1 ? 1 : repeatInterval; }
    // The listed dates of a NONE or ONE_OFF calendar that read as "dd-MM-yyyy".
    std::vector<QDate> listedDates() const;

    QString toString() const;
    friend bool operator==(const Calendar&, const Calendar&) = default;

    std::optional<QString> id;
    std::optional<QString> title;
    platform::Timestamp startDate;
    std::optional<platform::Timestamp> endDate;
    std::vector<CalendarTimeSlot> timeSlots;
    RecurrenceType recurrenceType = RecurrenceType::DAILY;
    QStringList recurrenceList;
    qint64 repeatInterval = 1;
};

size_t qHash(const Calendar& calendar, size_t seed = 0) noexcept;

// English three-letter weekday names ("Mon" … "Sun") by weekday number 1 (Monday) to 7.
QString englishWeekdayName(int dayOfWeek);
