/*
 * Decides whether a recurring schedule covers a moment and whether two schedules can collide, and
 * stores a schedule or puts it into words. The recurrence type tells how the strings of
 * recurrenceList are read: as weekday names, days of the month, day-month pairs or full dates,
 * while DAILY ignores the list. Matching tests the day rule and the time slots separately. Clash
 * tests work on the recurrences alone, without repeat intervals, and combine the result with the
 * date ranges and slots. One field table serves reading, writing and copying, with the slots read
 * in a second step.
 */
#include "app/model/calendar/calendar.h"

#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_log.h"
#include "app/model/record_table.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/date_format.h"
#include "app/utils/loc_key.h"

#include <QSet>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The default translation page of loc. Weekday entries such as "Mon" serve as keys on it when
// prettyTitle lists the days.
const QString kLocPage = u"data_time_extensions"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The spelling must agree with englishWeekdayName, since the day rule compares list entries as
// plain strings. The factories store these two lists, and prettyTitle recognises them again to
// give them a short title.
const QStringList kWeekdays{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s};
const QStringList kWeekend{u"Sat"_s, u"Sun"_s};

// The factories store this slot explicitly, and sameSlotsClash puts it in place of an empty list
// so that it can compare slot by slot.
std::vector<CalendarTimeSlot> allDay() { return {CalendarTimeSlot::instance()}; }

// Must give the same form as the stored entries, because dates are looked up in recurrenceList as
// strings: 5 March 2024 is "05-03-2024".
QString dateText(const QDate& date) { return date.toString(u"dd-MM-yyyy"_s); }

// For these two types the list holds full dates, so status, expiry and clash tests work from the
// dates themselves.
bool isDateList(RecurrenceType type) { return type == RecurrenceType::NONE || type == RecurrenceType::ONE_OFF; }

bool isWeekdayBased(RecurrenceType type) {
    return type == RecurrenceType::WEEKEND || type == RecurrenceType::WEEKDAYS || type == RecurrenceType::WEEKLY;
}

// The weight by which calendars sort: the more specific, the heavier.
int weight(RecurrenceType type) {
    switch (type) {
    case RecurrenceType::DAILY: return 0;
    case RecurrenceType::WEEKEND: return 1;
    case RecurrenceType::WEEKDAYS: return 2;
    case RecurrenceType::WEEKLY: return 3;
    case RecurrenceType::MONTHLY: return 4;
    case RecurrenceType::ANNUALLY: return 5;
    case RecurrenceType::NONE: return 6;
    case RecurrenceType::ONE_OFF: return 7;
    }
    return 0;
}

// A day-of-month entry ("05" or "5") as its number, or none.
std::optional<int> monthDay(const QString& entry) {
    bool ok = false;
    const int day = entry.trimmed().toInt(&ok);
    // Surrounding blanks are accepted but the range is strict: " 05 " gives 5, while "0", "32" and
    // "x" give none.
    if (!ok || day < 1 || day > 31) return std::nullopt;
    return day;
}

// An annual entry ("dd-MM", also "d-M") as (day, month), or none.
std::optional<std::pair<int, int>> dayAndMonth(const QString& entry) {
    const QStringList parts = entry.trimmed().split(u'-');
    if (parts.size() != 2) return std::nullopt;
    bool okDay = false;
    bool okMonth = false;
    const int day = parts[0].toInt(&okDay);
    const int month = parts[1].toInt(&okMonth);
    // Only the ranges are checked, so "31-04" passes here as (31, 4). Code that builds a QDate
    // from the pair has to test isValid as well.
    if (!okDay || !okMonth || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return std::pair(day, month);
}

bool sameSlotsClash(const std::vector<CalendarTimeSlot>& a, const std::vector<CalendarTimeSlot>& b) {
    // No slots means the whole day.
    const std::vector<CalendarTimeSlot> first = a.empty() ? allDay() : a;
    const std::vector<CalendarTimeSlot> second = b.empty() ? allDay() : b;
    for (const auto& x : first)
        for (const auto& y : second)
            if (x.overlaps(y)) return true;
    return false;
}

}  // namespace

QString englishWeekdayName(int dayOfWeek) {
    static const QStringList names{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s};
    // QStringList::value returns an empty string for an index outside the list, so 0, the weekday
    // number of an invalid QDate, gives "" and matches no weekday name.
    return names.value(dayOfWeek - 1);
}

Calendar::Calendar(std::optional<QString> id, std::optional<QString> title, Timestamp startDate,
                   std::optional<Timestamp> endDate, std::vector<CalendarTimeSlot> timeSlots, RecurrenceType recurrenceType,
                   QStringList recurrenceList, qint64 repeatInterval)
    : id(std::move(id)),
      title(std::move(title)),
      startDate(startDate),
      endDate(endDate),
      timeSlots(std::move(timeSlots)),
      recurrenceType(recurrenceType),
      recurrenceList(std::move(recurrenceList)),
      repeatInterval(repeatInterval) {}

namespace {

RecurrenceType storedRecurrenceType(const ValueMap& map, QStringView key) {
    const QString type = RecordFields::text(map, key);
    const auto parsed = RecurrenceTypeParser::toRecurrenceTypeEnum(type);
    // An unknown type is refused and not replaced by a default, which costs the whole calendar.
    // The call has to leave by an exception, because the next line dereferences parsed.
    if (!parsed) RecordFields::fail(u"Unknown recurrenceType: "_s + type);
    return *parsed;
}

#define FIELD(name, ...) RECORD_FIELD(Calendar, name, __VA_ARGS__)

// In the order of the stored map. The slots are read after the table (a slot that
// fails is logged or not, as the caller asks).
constexpr auto kCalendarFields = std::to_array({
    FIELD(id, RecordFields::read::optional<QString>),
    FIELD(title, RecordFields::read::optional<QString>),
    FIELD(startDate, RecordFields::read::required<Timestamp>),
    FIELD(endDate, RecordFields::read::optional<Timestamp>),
    FIELD(timeSlots, nullptr),
    FIELD(recurrenceType, storedRecurrenceType),
    FIELD(recurrenceList, RecordFields::read::required<QStringList>),
    FIELD(repeatInterval, RecordFields::read::integerOr<1>),
});

#undef FIELD

}  // namespace

std::optional<Calendar> Calendar::fromDocumentSnapshot(const ValueMap& map, RecordLog& log) {
    try {
        Calendar c;
        // The table has no reader for timeSlots, so the vector is still empty when the loop below
        // appends the slots in stored order.
        RecordFields::readFields(c, map, kCalendarFields);
        for (const Value& element : RecordFields::list(map, u"timeSlots")) {
            // An element that is not a map makes the calendar unreadable; a slot map
            // that fails to read is only left out.
            if (auto slot = CalendarTimeSlot::fromDocumentSnapshot(RecordFields::elementMap(u"timeSlots", element), log))
                c.timeSlots.push_back(std::move(*slot));
        }
        return c;
    } catch (const RecordFormatError& error) {
        log.readFailure(u"Calendar"_s, error.message());
        return std::nullopt;
    }
}

std::vector<Calendar> Calendar::fromDocumentSnapshotAsList(const Value& value, RecordLog& log) {
    std::vector<Calendar> calendars;
    if (value.isNull()) return calendars;
    // The kind is checked before asList is dereferenced; failKind raises and does not come back.
    if (!value.isList()) RecordFields::failKind(u"calendars", u"List", value);
    for (const Value& element : *value.asList()) {
        // elementMap runs before fromDocumentSnapshot is entered, so its error bypasses the try
        // block there and reaches the owner's reader. A field that fails inside the call costs
        // just that one calendar.
        if (auto calendar = fromDocumentSnapshot(RecordFields::elementMap(u"calendars", element), log))
            calendars.push_back(std::move(*calendar));
    }
    return calendars;
}

ValueMap Calendar::forRequest() const { return RecordFields::writeFields(*this, kCalendarFields); }

Calendar Calendar::copyWith(const Changes& changes) const { return RecordFields::copyFields(*this, changes, kCalendarFields); }

Calendar Calendar::instance(RecurrenceType recurrenceType, const Timestamp& now) {
    // The list stays empty, so with a type other than DAILY the day rule matches nothing until
    // recurrenceList is filled.
    return Calendar(std::nullopt, std::nullopt, now, std::nullopt, allDay(), recurrenceType, {});
}

Calendar Calendar::instanceDaily(const Timestamp& start, std::optional<Timestamp> endDate) {
    return Calendar(std::nullopt, std::nullopt, start, endDate, allDay(), RecurrenceType::DAILY, {});
}

Calendar Calendar::instanceWeekdays(const Timestamp& start) {
    return Calendar(std::nullopt, std::nullopt, start, std::nullopt, allDay(), RecurrenceType::WEEKDAYS, kWeekdays);
}

Calendar Calendar::instanceWeekend(const Timestamp& start) {
    return Calendar(std::nullopt, std::nullopt, start, std::nullopt, allDay(), RecurrenceType::WEEKEND, kWeekend);
}

// Lists the day on which start falls. The day rule checks startDate too, so with a start at 14:00
// the calendar does not match at 09:00 of that same day.
Calendar Calendar::instanceNone(const Timestamp& start) {
    return Calendar(std::nullopt, std::nullopt, start, std::nullopt, allDay(), RecurrenceType::NONE,
                    {dateText(TimestampExtensions::toDateTime(start).date())});
}

// The day rule, status, expiry, title and clash tests treat this type as they treat NONE;
// compareTo places it after NONE.
Calendar Calendar::instanceOneOff(const Timestamp& start) {
    return Calendar(std::nullopt, std::nullopt, start, std::nullopt, allDay(), RecurrenceType::ONE_OFF,
                    {dateText(TimestampExtensions::toDateTime(start).date())});
}

// Two calendars of the same type compare as 0 whatever their dates or lists, so 0 does not mean
// equal, and a sort must be stable to keep their order.
int Calendar::compareTo(const Calendar& other) const {
    const int a = weight(recurrenceType);
    const int b = weight(other.recurrenceType);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool Calendar::isTimeSlotsMatched(const QDateTime& time) const {
    if (timeSlots.empty()) return true;
    const QTime t = time.time();
    // Seconds since midnight on the wall clock: 14:30:15 becomes 50400 + 1800 + 15 = 52215.
    const qint64 s = qint64(t.hour()) * 3600 + t.minute() * 60 + t.second();
    return std::any_of(timeSlots.begin(), timeSlots.end(), [s](const auto& slot) { return slot.holds(s); });
}

bool Calendar::isDateMatched(const QDateTime& t) const {
    const qint64 at = t.toMSecsSinceEpoch();
    const qint64 start = startDate.millisecondsSinceEpoch();
    if (at < start) return false;
    // The end is exclusive: a calendar that ends on 1 June at 00:00 no longer matches at that
    // instant.
    if (endDate && at >= endDate->millisecondsSinceEpoch()) return false;

    // Whole days from the start instant, each beginning at the start's time of day on
    // the wall clock of t's zone (the family's): across a clock change a day lasts 23 or
    // 25 hours, so fixed 24-hour blocks would move the boundary by an hour. A stored
    // interval of 0 or less counts as every day (or week) instead of dividing by 0.
    const qint64 interval = effectiveRepeatInterval();
    const QDate date = t.date();
    const QDateTime startLocal = QDateTime::fromMSecsSinceEpoch(start, t.timeZone());
    qint64 days = startLocal.date().daysTo(date);
    // The last day counts only once the start's time of day is reached. From 1 May 10:00 to 3 May
    // 09:00 there are 2 calendar days, less 1, so one whole day has passed.
    if (t.time() < startLocal.time()) --days;
    const QStringList& list = recurrenceList;

    switch (recurrenceType) {
    // With an interval of 3, days 0, 3 and 6 after the start match and those between them do not.
    case RecurrenceType::DAILY: return interval == 1 || days % interval == 0;
    case RecurrenceType::WEEKEND:
    case RecurrenceType::WEEKDAYS:
    case RecurrenceType::WEEKLY:
        // Weeks are blocks of seven days from the start, not Monday to Sunday. With an interval of
        // 2, days 0 to 6 are open, 7 to 13 are skipped and 14 to 20 are open again. Within an open
        // week the weekday of the calendar date decides.
        if (interval != 1 && (days / 7) % interval != 0) return false;
        return list.contains(englishWeekdayName(date.dayOfWeek()));
    case RecurrenceType::MONTHLY:
        // Entries may be stored as "05" or "5", so both forms are tried. The interval plays no
        // part here, and an entry of 31 matches nothing in shorter months.
        return list.contains(QString::number(date.day()).rightJustified(2, u'0')) ||
               list.contains(QString::number(date.day()));
    case RecurrenceType::ANNUALLY: {
        // Day and month may be padded independently, so 5 March is looked up as "05-03", "5-03",
        // "05-3" and "5-3". An entry for 29 February matches in leap years only.
        const QString d = QString::number(date.day());
        const QString dd = d.rightJustified(2, u'0');
        const QString m = QString::number(date.month());
        const QString mm = m.rightJustified(2, u'0');
        return list.contains(dd + u'-' + mm) || list.contains(d + u'-' + mm) || list.contains(dd + u'-' + m) ||
               list.contains(d + u'-' + m);
    }
    case RecurrenceType::NONE:
    case RecurrenceType::ONE_OFF: return list.contains(date.toString(u"dd-MM-yyyy"_s));
    }
    return false;
}

std::vector<QDate> Calendar::listedDates() const {
    std::vector<QDate> dates;
    for (const QString& entry : recurrenceList) {
        const QDate date = QDate::fromString(entry, u"dd-MM-yyyy"_s);
        // Unreadable entries are skipped, and the rest keep the order of the list, which need not
        // be by date.
        if (date.isValid()) dates.push_back(date);
    }
    return dates;
}

CalendarStatus Calendar::getStatus(const Timestamp& at) const {
    if (isDateList(recurrenceType)) {
        const QDateTime t = TimestampExtensions::toDateTime(at);
        // A listed date counts as active for its whole day; startDate and endDate are not
        // consulted in this branch.
        if (recurrenceList.contains(dateText(t.date()))) return CalendarStatus::ACTIVE;
        // One listed date still ahead is enough for PLANNED. With 1 May and 9 May listed, 5 May is
        // therefore PLANNED, and EXPIRED comes after 9 May. A list without a readable date gives
        // EXPIRED at once.
        for (const QDate& date : listedDates())
            if (AppTimeZone::at(date, QTime(0, 0)).toMSecsSinceEpoch() > t.toMSecsSinceEpoch()) return CalendarStatus::PLANNED;
        return CalendarStatus::EXPIRED;
    }
    // For the repeating types the status depends on the date range alone: ACTIVE says nothing
    // about whether the recurrence picks this very day.
    const qint64 t = at.millisecondsSinceEpoch();
    if (t < startDate.millisecondsSinceEpoch()) return CalendarStatus::PLANNED;
    if (!endDate || t < endDate->millisecondsSinceEpoch()) return CalendarStatus::ACTIVE;
    return CalendarStatus::EXPIRED;
}

std::optional<Timestamp> Calendar::getTtl() const {
    using namespace std::chrono_literals;
    // A set end takes precedence over listed dates; 604'800 seconds are seven days.
    if (endDate) return TimestampExtensions::add(*endDate, 604'800s);
    if (!isDateList(recurrenceType)) return std::nullopt;
    const std::vector<QDate> dates = listedDates();
    // A date list without a readable date covers nothing and never expires by itself.
    if (dates.empty()) return std::nullopt;
    // The dates may be in any order, so the latest has to be searched for. The check above ensures
    // that max_element has something to point to.
    const QDate latest = *std::max_element(dates.begin(), dates.end());
    return Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(latest, QTime(0, 0)).toMSecsSinceEpoch() + 604'800'000);
}

QString Calendar::prettyTitle(const Timestamp& day, bool showTimeslots) const {
    // A title of blanks counts as none. A real one is returned as stored, without the slot times
    // even when showTimeslots is set.
    if (title && !title->trimmed().isEmpty()) return *title;

    const QString language = appLanguageCode();
    // The interval the matcher uses, so a stored 0 reads as it matches: every day (week).
    const qint64 n = effectiveRepeatInterval();
    // Builds the words that follow "every". The argument matters for weekday types only, where it
    // is injected into the translated text; DAILY ignores it and the other types get an empty
    // string.
    const auto repetition = [&](const QString& s) -> QString {
        if (recurrenceType == RecurrenceType::DAILY) return QString::number(n) + u' ' + loc(u"days"_s);
        if (isWeekdayBased(recurrenceType))
            return QString::number(n) + u' ' + loc(u"weeks"_s) + u' ' +
                   StringExtensions::inject(locText(u"global"_s, u"on_device"_s), s);
        return {};
    };
    const auto weekdayNames = [&] {
        QStringList names;
        for (const QString& entry : recurrenceList) names.append(loc(entry));
        return names.join(u", ");
    };

    QString text;
    // Sets make the comparison with the two presets independent of order, so "Sun", "Sat" is still
    // recognised as the weekend.
    const QSet<QString> entries(recurrenceList.begin(), recurrenceList.end());
    switch (recurrenceType) {
    case RecurrenceType::DAILY:
        text = n == 1 ? loc(u"daily"_s) : loc(u"every"_s) + u' ' + repetition(QString());
        break;
    case RecurrenceType::WEEKEND:
    case RecurrenceType::WEEKDAYS:
    case RecurrenceType::WEEKLY:
        // Seven entries are taken as the full week. With an interval of 1 that reads like a daily
        // calendar, but with 2 the text must speak of weeks, since the day rule skips whole weeks
        // for these types.
        if (recurrenceList.size() == 7)
            text = n == 1 ? loc(u"daily"_s) : loc(u"every"_s) + u' ' + repetition(loc(u"all_days"_s));
        else if (entries == QSet<QString>(kWeekend.begin(), kWeekend.end()))
            text = n == 1 ? loc(u"weekend"_s) : loc(u"every"_s) + u' ' + repetition(weekdayNames());
        else if (entries == QSet<QString>(kWeekdays.begin(), kWeekdays.end()))
            text = n == 1 ? loc(u"weekdays"_s)
                          : loc(u"every"_s) + u' ' + repetition(locText(u"page_login"_s, u"weekdays"_s));
        else
            text = n == 1 ? loc(u"every"_s) + u' ' + weekdayNames() : loc(u"every"_s) + u' ' + repetition(weekdayNames());
        break;
    case RecurrenceType::MONTHLY: {
        QStringList days;
        // Going through monthDay shows "05" as 5 and leaves out entries that are no day of a
        // month.
        for (const QString& entry : recurrenceList)
            if (auto d = monthDay(entry)) days.append(QString::number(*d));
        text = loc(u"every_month"_s) + u' ' + days.join(u", ");
        break;
    }
    case RecurrenceType::ANNUALLY: {
        QStringList days;
        const auto format = getDateFormat(u"d MMM"_s, language);
        for (const QString& entry : recurrenceList) {
            // Read in a leap year, so 29 February shows as itself.
            if (auto dm = dayAndMonth(entry); dm && QDate(2024, dm->second, dm->first).isValid())
                days.append(format->format(QDateTime(QDate(2024, dm->second, dm->first), QTime(12, 0), Qt::UTC)));
        }
        text = loc(u"every_year"_s) + u' ' + days.join(u", ");
        break;
    }
    case RecurrenceType::NONE:
    case RecurrenceType::ONE_OFF: {
        const std::vector<QDate> dates = listedDates();
        const auto full = getDateFormat(u"d MMM y"_s, language);
        // A single date is shown with its weekday, several are joined without one, and a list
        // without readable dates leaves the text empty.
        if (dates.size() == 1) {
            const QDateTime at(dates.front(), QTime(12, 0), Qt::UTC);
            text = getDateFormat(u"E"_s, language)->format(at) + u", " + full->format(at);
        } else {
            QStringList parts;
            for (const QDate& date : dates) parts.append(full->format(QDateTime(date, QTime(12, 0), Qt::UTC)));
            text = parts.join(u", ");
        }
        break;
    }
    }

    // An empty slot list adds nothing to the text, although it stands for the whole day when
    // matching.
    if (showTimeslots && !timeSlots.empty()) {
        QStringList slots;
        for (const auto& slot : timeSlots) slots.append(slot.prettyTitle(day));
        text += u' ' + loc(u"at"_s) + u' ' + slots.join(u", ");
    }
    return text;
}

bool Calendar::overlap(const Calendar& other) const {
    // Ranges that only touch do not overlap, because the end is exclusive: one that ends at 12:00
    // and one that starts at 12:00 share no instant. A missing end skips its test, so two
    // open-ended calendars overlap whatever their starts.
    if (other.endDate && startDate.millisecondsSinceEpoch() >= other.endDate->millisecondsSinceEpoch()) return false;
    if (endDate && other.startDate.millisecondsSinceEpoch() >= endDate->millisecondsSinceEpoch()) return false;
    return true;
}

namespace {

// Whether the recurrence alone (no dates, no intervals) picks the calendar day.
bool picksDay(const Calendar& c, const QDate& date) {
    switch (c.recurrenceType) {
    case RecurrenceType::DAILY: return true;
    case RecurrenceType::WEEKEND:
    case RecurrenceType::WEEKDAYS:
    case RecurrenceType::WEEKLY: return c.recurrenceList.contains(englishWeekdayName(date.dayOfWeek()));
    case RecurrenceType::MONTHLY:
        // Entries are compared as numbers, so "5" and "05" are the same day. An unreadable entry
        // gives an empty optional, which equals no day.
        return std::any_of(c.recurrenceList.begin(), c.recurrenceList.end(),
                           [&](const QString& e) { return monthDay(e) == date.day(); });
    case RecurrenceType::ANNUALLY:
        return std::any_of(c.recurrenceList.begin(), c.recurrenceList.end(),
                           [&](const QString& e) { return dayAndMonth(e) == std::pair(date.day(), date.month()); });
    case RecurrenceType::NONE:
    case RecurrenceType::ONE_OFF: return c.recurrenceList.contains(dateText(date));
    }
    return false;
}

bool hasReadableEntry(const Calendar& c) {
    switch (c.recurrenceType) {
    case RecurrenceType::MONTHLY:
        return std::any_of(c.recurrenceList.begin(), c.recurrenceList.end(), [](const QString& e) { return monthDay(e).has_value(); });
    case RecurrenceType::ANNUALLY:
        return std::any_of(c.recurrenceList.begin(), c.recurrenceList.end(), [](const QString& e) { return dayAndMonth(e).has_value(); });
    // Reached for the weekday types: canShareDay, the caller, has dealt with DAILY and date lists
    // before it asks.
    default:
        return std::any_of(c.recurrenceList.begin(), c.recurrenceList.end(),
                           [](const QString& e) { return QStringList{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s}.contains(e); });
    }
}

// Whether the two recurrences can pick one same day.
bool canShareDay(const Calendar& a, const Calendar& b) {
    // Date lists are handled first because their days are finite, so each can be tried on the
    // other recurrence. If both are lists, the dates of a are looked up in b.
    if (isDateList(a.recurrenceType) || isDateList(b.recurrenceType)) {
        const Calendar& list = isDateList(a.recurrenceType) ? a : b;
        const Calendar& other = &list == &a ? b : a;
        for (const QDate& date : list.listedDates())
            if (picksDay(other, date)) return true;
        return false;
    }
    if (a.recurrenceType == RecurrenceType::DAILY || b.recurrenceType == RecurrenceType::DAILY) return true;
    if (isWeekdayBased(a.recurrenceType) && isWeekdayBased(b.recurrenceType)) {
        for (const QString& day : a.recurrenceList)
            if (b.recurrenceList.contains(day)) return true;
        return false;
    }
    if (a.recurrenceType == RecurrenceType::MONTHLY && b.recurrenceType == RecurrenceType::MONTHLY) {
        // January has 31 days, so each day number that monthDay accepts makes a valid date to try
        // on the other calendar.
        for (const QString& x : a.recurrenceList)
            if (auto d = monthDay(x); d && picksDay(b, QDate(2024, 1, *d))) return true;
        return false;
    }
    if (a.recurrenceType == RecurrenceType::ANNUALLY || b.recurrenceType == RecurrenceType::ANNUALLY) {
        const Calendar& annual = a.recurrenceType == RecurrenceType::ANNUALLY ? a : b;
        const Calendar& other = &annual == &a ? b : a;
        // Over the years a date falls on every weekday, so beside a weekday list one readable
        // entry on each side is enough.
        if (isWeekdayBased(other.recurrenceType)) return hasReadableEntry(annual) && hasReadableEntry(other);
        for (const QString& x : annual.recurrenceList) {
            const auto dm = dayAndMonth(x);
            // 2024 is a leap year, which lets "29-02" take part, while a pair such as "31-04" is
            // no date and is passed over. The other calendar is monthly or annual here, so the
            // year does not affect the answer.
            if (!dm || !QDate(2024, dm->second, dm->first).isValid()) continue;
            if (picksDay(other, QDate(2024, dm->second, dm->first))) return true;
        }
        return false;
    }
    // A weekday list against days of the month: every day number falls on every
    // weekday in some month.
    return hasReadableEntry(a) && hasReadableEntry(b);
}

bool emptyRange(const Calendar& c) {
    return c.endDate && c.startDate.millisecondsSinceEpoch() >= c.endDate->millisecondsSinceEpoch();
}

}  // namespace

bool Calendar::clashesWith(const Calendar& other) const {
    // A calendar whose end is not after its start covers no instant. overlap does not notice this
    // by itself: a range from 10 to 10 inside one from 0 to 20 passes both of its comparisons.
    if (emptyRange(*this) || emptyRange(other)) return false;
    return overlap(other) && canShareDay(*this, other) && sameSlotsClash(timeSlots, other.timeSlots);
}

std::vector<Calendar> Calendar::overlapCalendars(const std::vector<Calendar>& calendars) {
    std::vector<Calendar> clashing;
    for (size_t i = 0; i < calendars.size(); ++i) {
        // The inner loop starts at 0 and not at i + 1, so each calendar is judged in its own turn
        // and the result keeps the given order. The break enters a calendar once, however many
        // others it clashes with.
        for (size_t j = 0; j < calendars.size(); ++j) {
            // A calendar equal in value to another is the same schedule, not a clash.
            if (i == j || calendars[i] == calendars[j]) continue;
            if (calendars[i].clashesWith(calendars[j])) {
                clashing.push_back(calendars[i]);
                break;
            }
        }
    }
    return clashing;
}

QString Calendar::toString() const {
    QStringList slots;
    for (const auto& slot : timeSlots) slots.append(slot.toString());
    // Takes an optional so that the required startDate and the optional endDate can share it.
    const auto instant = [](const std::optional<Timestamp>& t) { return t ? Value(*t).toString() : u"null"_s; };
    return u"Calendar{id: " + id.value_or(u"null"_s) + u", title: " + title.value_or(u"null"_s) + u", startDate: " +
           instant(startDate) + u", endDate: " + instant(endDate) + u", timeSlots: [" + slots.join(u", ") +
           u"], recurrenceType: " + enumToString(recurrenceType) + u", recurrenceList: [" + recurrenceList.join(u", ") +
           u"], repeatInterval: " + QString::number(repeatInterval) + u'}';
}

size_t qHash(const Calendar& c, size_t seed) noexcept {
    // Has to agree with operator==: equal calendars must give equal hashes. Leaving out the end's
    // nanoseconds or hashing an absent title like an empty one keeps that rule and merely allows
    // more collisions.
    size_t h = qHashMulti(seed, c.id.value_or(QString()), c.title.value_or(QString()), c.startDate.seconds,
                          c.startDate.nanoseconds, c.endDate ? c.endDate->seconds : -1, int(c.recurrenceType),
                          c.recurrenceList, c.repeatInterval);
    // The running hash is the seed for the next slot, so the order of the slots counts, as it does
    // when the vectors are compared.
    for (const auto& slot : c.timeSlots) h = qHash(slot, h);
    return h;
}
