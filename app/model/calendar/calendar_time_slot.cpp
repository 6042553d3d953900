/*
 * Reads, writes, compares and words one time window of a day. A single field table drives reading,
 * writing and copying, so the three agree on the keys. The window tests and the texts all rest on
 * one convention: an end of 0 is the coming midnight, not the start of the day, so code that
 * compares or prints `endTime` has to treat 0 apart.
 */
#include "app/model/calendar/calendar_time_slot.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/model/record_log.h"
#include "app/model/record_table.h"
#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::ValueMap;

namespace {

const QString kLocPage = u"data_time_extensions"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
QString dialogText(const QString& key) { return locText(u"calendar_timeslot_dialog"_s, key); }

// Both times are required, so a map without one of them gives no slot; the id may be absent.
constexpr auto kCalendarTimeSlotFields = std::to_array({
    RECORD_FIELD(CalendarTimeSlot, id, RecordFields::read::optional<QString>),
    RECORD_FIELD(CalendarTimeSlot, startTime, RecordFields::read::required<qint64>),
    RECORD_FIELD(CalendarTimeSlot, endTime, RecordFields::read::required<qint64>),
});

}  // namespace

std::optional<CalendarTimeSlot> CalendarTimeSlot::fromDocumentSnapshot(const ValueMap& map, RecordLog& log) {
    try {
        return RecordFields::readRecord(map, kCalendarTimeSlotFields);
    } catch (const RecordFormatError& error) {
        log.readFailure(u"CalendarTimeSlot"_s, error.message());
        return std::nullopt;
    }
}

ValueMap CalendarTimeSlot::forRequest() const { return RecordFields::writeFields(*this, kCalendarTimeSlotFields); }

CalendarTimeSlot CalendarTimeSlot::copyWith(const Changes& changes) const {
    return RecordFields::copyFields(*this, changes, kCalendarTimeSlotFields);
}

CalendarTimeSlot CalendarTimeSlot::instance(qint64 endTime) { return CalendarTimeSlot(std::nullopt, 0, endTime); }

bool CalendarTimeSlot::holds(qint64 s) const {
    if (isAllDay()) return true;
    // An end of 0 sets no upper limit: a slot from 72,000 to 0 holds 80,000. A slot from 32,400 to
    // 36,000 holds 32,400 but not 36,000.
    return startTime <= s && (endTime == 0 || s < endTime);
}

bool CalendarTimeSlot::overlaps(const CalendarTimeSlot& other) const {
    if (isAllDay() || other.isAllDay()) return true;
    // The test for 0 keeps a slot that runs to midnight from looking finished: for 72,000 to 0
    // against 75,600 to 79,200, a bare 75,600 >= 0 would deny the overlap. Slots 28,800 to 32,400
    // and 32,400 to 36,000 only touch, so 32,400 >= 32,400 gives false.
    if (endTime != 0 && other.startTime >= endTime) return false;
    if (other.endTime != 0 && startTime >= other.endTime) return false;
    return true;
}

Tuple<bool, qint64> CalendarTimeSlot::getTimeLeft(const QDateTime& time) const {
    // Taken literally, an end of 0 would be over all day: at 20:00 it would give -72,000 instead
    // of 86,400 - 72,000 = 14,400. At the very minute of the end the result is (true, 0).
    const qint64 end = endsAtMidnight() ? 86'400 : endTime;
    const qint64 left = end - (qint64(time.time().hour()) * 3600 + time.time().minute() * 60);
    return Tuple<bool, qint64>(left >= 0, left);
}

QString CalendarTimeSlot::prettyTitle(const Timestamp& day) const {
    if (isAllDay()) return loc(u"access_time_24_hours"_s);
    const QString start = IntExtensions::toFriendlyTimeOfDay(startTime, day);
    // The all-day slot has already returned, so a start of 0 here implies a real end. What is left
    // for the last line is a later start with an end of 0.
    if (startTime == 0 || endTime != 0) return start + u'-' + IntExtensions::toFriendlyTimeOfDay(endTime, day);
    return start + u'-' + loc(u"midnight"_s);
}

QString CalendarTimeSlot::activityDueTitle(const Timestamp& day) const {
    if (startTime == 0 && endsAtMidnight()) return loc(u"due"_s) + u' ' + loc(u"midnight"_s);
    if (endsAtMidnight()) return IntExtensions::toFriendlyTimeOfDay(startTime, day) + u" - " + loc(u"midnight"_s);
    if (startTime == 0) return loc(u"due"_s) + u' ' + IntExtensions::toFriendlyTimeOfDay(endTime, day);
    return IntExtensions::toFriendlyTimeOfDay(startTime, day) + u" - " + IntExtensions::toFriendlyTimeOfDay(endTime, day);
}

// With a start time the text is a range note and only `becomesOverdue` chooses it; without one it
// is a due note and only `isRepeating` does. A start of 0 therefore ignores `becomesOverdue`.
QString CalendarTimeSlot::activityTimeDescription(const Timestamp& day, bool becomesOverdue, bool isRepeating) const {
    const QString end = endsAtMidnight() ? loc(u"midnight"_s) : IntExtensions::toFriendlyTimeOfDay(endTime, day);
    if (startTime != 0) {
        const QString note = dialogText(becomesOverdue ? u"time_range_overdue_note"_s : u"time_range_note"_s);
        // The start goes in before the end, so the translated note has to take its two values in
        // that order.
        return StringExtensions::inject(StringExtensions::inject(note, IntExtensions::toFriendlyTimeOfDay(startTime, day)), end);
    }
    if (!isRepeating) return StringExtensions::inject(dialogText(u"due_time_overdue_note"_s), end);
    if (endsAtMidnight()) return dialogText(u"disappears_at_midnight"_s);
    return StringExtensions::inject(dialogText(u"due_time_note"_s), end);
}

QString CalendarTimeSlot::to24StringFormat(qint64 seconds) {
    qint64 within = seconds % 86'400;
    // In C++ the remainder of a negative number is negative or zero, so a day is added: -60
    // becomes 86,340 and gives "23:59". Past the day's end it wraps: 90,000 gives "01:00".
    if (within < 0) within += 86'400;
    return QString::number(within / 3600).rightJustified(2, u'0') + u':' +
           QString::number((within % 3600) / 60).rightJustified(2, u'0');
}

QString CalendarTimeSlot::toString() const {
    return u"CalendarTimeSlot{id: " + id.value_or(u"null"_s) + u", startTime: " + QString::number(startTime) +
           u", endTime: " + QString::number(endTime) + u'}';
}

size_t qHash(const CalendarTimeSlot& slot, size_t seed) noexcept {
    // Hashing has_value() as well tells a slot without an id from one with an empty id, which
    // operator== also treats as different.
    return qHashMulti(seed, slot.id.value_or(QString()), slot.id.has_value(), slot.startTime, slot.endTime);
}
