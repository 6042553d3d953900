/*
 * Reads, writes and compares a mode's daily time windows. Times stay texts in the slot, and
 * secondsOf is the one parser behind the read check, the remaining times, the overlap test and the
 * calendar instants. One field table serves fromJson, forRequest and copyWith, and toJson reorders
 * what forRequest gives. An end of midnight counts as 86400 seconds where windows are measured,
 * but as 0 in isAllDay and endDateTime.
 */
#include "app/model/time_slot.h"

#include "app/extensions/date_time_extensions.h"
#include "app/model/record_table.h"
#include "app/utils/loc_key.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

// weekdayKey indexes this list with the weekday minus 1, so Monday must stay first; a number
// outside 1 to 7 gives an empty text there.
const QStringList& TimeSlot::weekdayKeys() {
    static const QStringList keys{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};
    return keys;
}

// Each round multiplies the total by 60 and adds the next part: "08:30:00" goes 8, 510, 30600.
// Parts after the third are not read.
std::optional<qint64> TimeSlot::secondsOf(QStringView timeText) {
    const auto parts = timeText.split(u':');
    if (parts.size() < 3) return std::nullopt;
    qint64 total = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qint64 number = parts[i].toLongLong(&ok);
        // toLongLong skips blanks around a number, so the size comparison is what rejects a part
        // such as " 8".
        if (!ok || parts[i].trimmed().size() != parts[i].size()) return std::nullopt;
        // A count too large for 64 bits is no time of day (the arithmetic would overflow).
        if (__builtin_mul_overflow(total, qint64(60), &total) || __builtin_add_overflow(total, number, &total))
            return std::nullopt;
    }
    return total;
}

qint64 TimeSlot::endTimeInSecondsWithMidnight() const {
    const qint64 end = endTimeInSeconds();
    return end == 0 ? 86400 : end;
}

namespace {

// A time of day ("08:30:00"): three whole numbers.
QString timeOfDay(const ValueMap& map, QStringView key) {
    // The stored text is returned unchanged; the parsed seconds serve only as the check.
    QString value = text(map, key);
    if (!TimeSlot::secondsOf(value)) fail(u"\""_s + key.toString() + u"\": not a time of day: "_s + value);
    return value;
}

// In the order of the stored map; every key is required.
constexpr auto kTimeSlotFields = std::to_array({
    RECORD_FIELD(TimeSlot, days, read::required<QStringList>),
    RECORD_FIELD(TimeSlot, endTime, timeOfDay),
    RECORD_FIELD(TimeSlot, name, read::required<QString>),
    RECORD_FIELD(TimeSlot, startTime, timeOfDay),
});

}  // namespace

// A bad map throws out of here, as nothing in this call catches it; the caller must be ready for
// that.
TimeSlot TimeSlot::fromJson(const ValueMap& map) { return readRecord(map, kTimeSlotFields); }

ValueMap TimeSlot::forRequest() const { return writeFields(*this, kTimeSlotFields); }

ValueMap TimeSlot::toJson() const { return inKeyOrder(forRequest(), {u"endTime", u"startTime", u"name", u"days"}); }

TimeSlot TimeSlot::copyWith(const Changes& changes) const { return copyFields(*this, changes, kTimeSlotFields); }

// With a start of "08:30:00" (30600), 28800 gives 1800 and 32400 gives 0, since a start already
// passed never counts as negative.
qint64 TimeSlot::remainTimeTillStartInSeconds(qint64 secondOfDay) const {
    return std::max<qint64>(0, startTimeInSeconds() - secondOfDay);
}

// For an end of "00:00:00", 82800 gives 86400 - 82800 = 3600; with a plain end of 0 the result
// would be 0 all day.
qint64 TimeSlot::remainTimeTillEndInSeconds(qint64 secondOfDay) const {
    return std::max<qint64>(0, endTimeInSecondsWithMidnight() - secondOfDay);
}

namespace {
TimeOfDay hourAndMinute(QStringView timeText) {
    const qint64 seconds = TimeSlot::secondsOf(timeText).value_or(0);
    // "08:30:45" is 30645 seconds: 30645 / 3600 = 8, and the remaining 1845 / 60 = 30. The 45
    // seconds are dropped.
    return TimeOfDay{int(seconds / 3600), int(seconds % 3600 / 60)};
}
}  // namespace

QDateTime TimeSlot::startDateTime(const platform::Timestamp& day) const {
    return TimeOfDayExtensions::toDateTime(hourAndMinute(startTime), day);
}

QDateTime TimeSlot::endDateTime(const platform::Timestamp& day) const {
    return TimeOfDayExtensions::toDateTime(hourAndMinute(endTime), day);
}

QString TimeSlot::toFriendlyString(const platform::Timestamp& day) const {
    // Tested first, because an all-day slot would otherwise show the same time on both sides of
    // the dash.
    if (isAllDay()) return locText(u"time_slot_dialog"_s, u"available_24_hours"_s);
    return TZDateTimeExtensions::toFriendlyTime(startDateTime(day)) + u" — "_s +
           TZDateTimeExtensions::toFriendlyTime(endDateTime(day));
}

bool TimeSlot::isOverlap(const TimeSlot& other) const {
    for (const QString& day : days) {
        if (!other.days.contains(day)) continue;
        // A slot has the same window on each of its days, so the first shared day settles the
        // answer. 08:00 to 09:00 against 09:00 to 10:00 overlaps, as 32400 >= 32400.
        return startTimeInSeconds() <= other.endTimeInSecondsWithMidnight() &&
               endTimeInSecondsWithMidnight() >= other.startTimeInSeconds();
    }
    return false;
}

QString TimeSlot::toString() const {
    return u"TimeSlot{days: ["_s + days.join(u", "_s) + u"], endTime: "_s + endTime + u", name: "_s + name +
           u", startTime: "_s + startTime + u"}"_s;
}

// Hashes the same four fields that operator== compares; equal slots must hash alike, so change
// both together.
size_t qHash(const TimeSlot& slot, size_t seed) noexcept {
    return qHashMulti(seed, slot.days, slot.endTime, slot.name, slot.startTime);
}
