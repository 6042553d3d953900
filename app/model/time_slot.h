#pragma once

#include "platform/value/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One daily window of a mode on chosen weekdays ("mon" … "sun"). Times are texts
// "HH:MM:SS" kept exactly as stored; an end of "00:00:00" means midnight at the end of
// the day, and a slot from "00:00:00" to "00:00:00" is the all-day slot.
class TimeSlot {
public:
    struct Changes {
        std::optional<QStringList> days;
        std::optional<QString> endTime;
        std::optional<QString> name;
        std::optional<QString> startTime;
    };

    TimeSlot() = default;
    TimeSlot(QStringList days, QString startTime, QString endTime, QString name)
        : days(std::move(days)), startTime(std::move(startTime)), endTime(std::move(endTime)), name(std::move(name)) {}

    // All four keys are required; a missing or mistyped one, or a time text that is not
    // three whole numbers, raises RecordFormatError for the enclosing parser.
    static TimeSlot fromJson(const platform::ValueMap& map);
    // {"days", "endTime", "name", "startTime"}.
    platform::ValueMap forRequest() const;
    // {"endTime", "startTime", "name", "days"}: the order of the mode's JSON form.
    platform::ValueMap toJson() const;
    TimeSlot copyWith(const Changes& changes) const;

    // "mon" … "sun"; weekday number 1 (Monday) to 7 (Sunday) picks the key at its place.
    static const QStringList& weekdayKeys();
    static QString weekdayKey(int weekday) { return weekdayKeys().value(weekday - 1); }

    // hours × 3600 + minutes × 60 + seconds of a time text; none when it has fewer than
    // three parts or a part is not a whole number.
    static std::optional<qint64> secondsOf(QStringView timeText);

    // Slots built in code carry the editors' three-part texts; a malformed text reads
    // as midnight here (a stored one already failed the read).
    qint64 startTimeInSeconds() const { return secondsOf(startTime).value_or(0); }
    qint64 endTimeInSeconds() const { return secondsOf(endTime).value_or(0); }
    qint64 endTimeInSecondsWithMidnight() const;
    bool isAllDay() const { return startTimeInSeconds() == 0 && endTimeInSeconds() == 0; }
    qint64 remainTimeTillStartInSeconds(qint64 secondOfDay) const;
    qint64 remainTimeTillEndInSeconds(qint64 secondOfDay) const;

    // The start (end) hour and minute on the timestamp's calendar day in the app time
    // zone; an end of "00:00:00" gives the first instant of that day.
    QDateTime startDateTime(const platform::Timestamp& day) const;
    QDateTime endDateTime(const platform::Timestamp& day) const;
    // The localised all-day text, or "start — end" in the interface language.
    QString toFriendlyString(const platform::Timestamp& day) const;

    // Inclusive on the first weekday both share, so touching windows overlap.
    bool isOverlap(const TimeSlot& other) const;

    QString toString() const;

    friend bool operator==(const TimeSlot& a, const TimeSlot& b) {
        return a.days == b.days && a.endTime == b.endTime && a.name == b.name && a.startTime == b.startTime;
    }

    QStringList days;
    QString startTime = QStringLiteral("00:00:00");
    QString endTime = QStringLiteral("00:00:00");
    QString name;
};

size_t qHash(const TimeSlot& slot, size_t seed = 0) noexcept;
