/*
 * Exercises Calendar and CalendarTimeSlot from stored map to displayed text. The record tests read
 * maps, write them back and check that unreadable input leaves one log entry per failed read. The
 * instant-based tests then ask a calendar for its status, expiry, sort order and clashes, with
 * local times built in one fixed zone. Fixtures that depend on the app's time zone set it for the
 * length of a test, so expected dates and clock texts do not vary with the machine. The text tests
 * also register their own wording, since the summaries are put together from looked-up phrases.
 */
#include "app/model/calendar/calendar.h"
#include "app/model/record_fields.h"
#include "tests/app/model/recording_record_log.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::ScopedAppTimeZone;

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in Calendar's own
// namespace, outside the anonymous one below. It makes failed comparisons print the calendar's
// text form.
void PrintTo(const Calendar& c, std::ostream* os) { *os << c.toString().toStdString(); }

namespace {

// Shared by the helpers that build instants and by the fixtures that set the app zone. If the two
// differed, expected midnights would no longer match the dates a calendar works out.
const char* kCalendarZone = "Europe/Berlin";

// Takes wall-clock time and carries its zone with it, so it gives the same instant whether or not
// a fixture has set the app zone. That lets the clash table call it during test registration.
QDateTime calendarLocal(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(QByteArray(kCalendarZone)));
}
Timestamp stamp(const QDateTime& t) { return Timestamp::fromMillisecondsSinceEpoch(t.toMSecsSinceEpoch()); }
// Start and end are seconds from local midnight, so 3600 is 1:00. An end of 0 means the midnight
// that closes the day, which makes slot(0, 0) the whole day.
CalendarTimeSlot slot(qint64 start, qint64 end) { return CalendarTimeSlot(std::nullopt, start, end); }

// The default start, 1 January 2024, is a Monday, and without an end the calendar runs on with no
// limit.
Calendar calendarWeekly(QStringList days, std::vector<CalendarTimeSlot> slots, QDateTime start = calendarLocal(2024, 1, 1),
                std::optional<QDateTime> end = std::nullopt) {
    return Calendar(std::nullopt, std::nullopt, stamp(start), end ? std::optional(stamp(*end)) : std::nullopt,
                    std::move(slots), RecurrenceType::WEEKLY, std::move(days));
}

// A complete, readable map that the tests damage one key at a time. The null title, endDate and
// slot id are valid as they are, and the recurrence type is deliberately in lower case to show
// that reading ignores the case.
ValueMap storedCalendar() {
    return {{u"id"_s, u"c1"_s},
            {u"title"_s, nullptr},
            {u"startDate"_s, Timestamp{1'700'000'000, 5'000'000}},
            {u"endDate"_s, nullptr},
            {u"timeSlots"_s, ValueList{ValueMap{{u"id"_s, nullptr}, {u"startTime"_s, 3600}, {u"endTime"_s, 0}}}},
            {u"recurrenceType"_s, u"weekly"_s},
            {u"recurrenceList"_s, ValueList{u"Mon"_s, u"Wed"_s}},
            {u"repeatInterval"_s, 2}};
}

class CalendarRecord : public ::testing::Test {
protected:
    // Lives as long as the fixture object, which GoogleTest creates anew for each test.
    ScopedAppTimeZone zone{kCalendarZone};
    // Starts empty in each test, so the entry counts below refer only to reads made in the same
    // test.
    RecordingRecordLog log;
};

}  // namespace

TEST_F(CalendarRecord, ReadsAndWritesItsStoredMap) {
    const auto calendar = Calendar::fromDocumentSnapshot(storedCalendar(), log);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->id, u"c1"_s);
    EXPECT_EQ(calendar->title, std::nullopt);
    EXPECT_EQ(calendar->recurrenceType, RecurrenceType::WEEKLY);
    EXPECT_EQ(calendar->repeatInterval, 2);
    ASSERT_EQ(calendar->timeSlots.size(), 1u);
    EXPECT_EQ(calendar->timeSlots[0], slot(3600, 0));

    const ValueMap written = calendar->forRequest();
    // List comparison depends on order, so this fixes the sequence of the written keys as well as
    // their names.
    EXPECT_EQ(written.keys(), (QList<QString>{u"id"_s, u"title"_s, u"startDate"_s, u"endDate"_s, u"timeSlots"_s,
                                              u"recurrenceType"_s, u"recurrenceList"_s, u"repeatInterval"_s}));
    // The map held "weekly"; writing turns it into the upper-case form whatever case was read.
    EXPECT_TRUE(written[u"recurrenceType"].identicalTo(u"WEEKLY"_s));
    // A missing end is written as an explicit null under its key, which the key list above also
    // requires.
    EXPECT_TRUE(written[u"endDate"].isNull());
    // Reading the written map must give an equal calendar, so a field added to only one direction
    // would show up here, provided equality covers it.
    EXPECT_EQ(Calendar::fromDocumentSnapshot(written, log), calendar);

    // Unlike the keys removed in the next test, repeatInterval may be absent and then counts as 1.
    ValueMap noInterval = storedCalendar();
    noInterval.remove(u"repeatInterval");
    EXPECT_EQ(Calendar::fromDocumentSnapshot(noInterval, log)->repeatInterval, 1);
}

// Each damaged map must yield no calendar and one log entry, rather than an exception or a
// half-filled record.
TEST_F(CalendarRecord, UnreadableMapsGiveNone) {
    // Both lambdas start from a fresh stored map, so one case's damage does not carry over into
    // the next.
    const auto without = [](const char16_t* key) {
        ValueMap m = storedCalendar();
        m.remove(QString::fromUtf16(key));
        return m;
    };
    const auto with = [](const char16_t* key, Value v) {
        ValueMap m = storedCalendar();
        m.insert(QString::fromUtf16(key), std::move(v));
        return m;
    };
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(without(u"startDate"), log));
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(without(u"timeSlots"), log));
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(without(u"recurrenceList"), log));
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(with(u"recurrenceType", u"FORTNIGHTLY"_s), log));
    // A floating-point 2.0 is refused although its value is whole; the stored interval has to be
    // an integer.
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(with(u"repeatInterval", 2.0), log));
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(with(u"startDate", u"2024-01-01"_s), log));
    // A list element that is not a map at all fails the whole calendar. A map with unusable
    // contents costs only that slot, as the end of this test shows.
    EXPECT_FALSE(Calendar::fromDocumentSnapshot(with(u"timeSlots", ValueList{u"08:00"_s}), log));
    // One entry for each of the seven failed reads above. Adding a case there means raising this
    // count and the 8 further down.
    ASSERT_EQ(log.entries.size(), 7u);
    for (const auto& entry : log.entries)
        EXPECT_EQ(entry.extraInfo, (ValueMap{{u"methodName"_s, u"fromDocumentSnapshot"_s}, {u"className"_s, u"Calendar"_s}}));
    // A slot that fails to read is left out; the calendar keeps the others.
    const auto partial = Calendar::fromDocumentSnapshot(
        with(u"timeSlots", ValueList{ValueMap{{u"startTime"_s, 1.5}, {u"endTime"_s, 0}},
                                     ValueMap{{u"startTime"_s, 60}, {u"endTime"_s, 120}}}),
        log);
    ASSERT_TRUE(partial);
    // The first slot's start of 1.5 is not an integer, so only the slot from 60 to 120 remains.
    EXPECT_EQ(partial->timeSlots, std::vector<CalendarTimeSlot>{slot(60, 120)});
    ASSERT_EQ(log.entries.size(), 8u);
    // The eighth entry names the slot's class, not Calendar, because the slot's own reader reports
    // the failure.
    EXPECT_EQ(log.entries.back().extraInfo[u"className"], Value(u"CalendarTimeSlot"_s));
}

// Separates two kinds of bad input: a map that cannot be read as a calendar is skipped, while a
// value of the wrong shape throws.
TEST_F(CalendarRecord, ListsSkipBadCalendarsButNotBadShapes) {
    ValueMap bad = storedCalendar();
    bad.remove(u"startDate");
    // The middle map has no startDate, so two of the three calendars come back.
    const auto list = Calendar::fromDocumentSnapshotAsList(ValueList{storedCalendar(), bad, storedCalendar()}, log);
    EXPECT_EQ(list.size(), 2u);
    // A null value counts as an empty list and does not throw.
    EXPECT_TRUE(Calendar::fromDocumentSnapshotAsList(Value(), log).empty());
    EXPECT_THROW(Calendar::fromDocumentSnapshotAsList(Value(u"x"_s), log), RecordFormatError);
    // The readable first element does not help: the number 3 is not a map, so the call throws
    // instead of returning a partial list.
    EXPECT_THROW(Calendar::fromDocumentSnapshotAsList(ValueList{storedCalendar(), 3}, log), RecordFormatError);
}

// copyWith has to tell "not given" from "given as empty" for endDate. Leaving the field out keeps
// the old end, while passing an empty optional clears it.
TEST_F(CalendarRecord, CopyCanDropTheEnd) {
    const Calendar c = calendarWeekly({u"Mon"_s}, {}, calendarLocal(2024, 1, 1), calendarLocal(2024, 2, 1));
    EXPECT_EQ(c.copyWith({.title = u"x"_s}).endDate, c.endDate);
    EXPECT_EQ(c.copyWith({.endDate = std::optional<Timestamp>()}).endDate, std::nullopt);
    EXPECT_EQ(c.copyWith({.repeatInterval = 3}).repeatInterval, 3);
}

// The factories fill in the recurrence list and slots from the start instant, so callers need not
// know the stored formats.
TEST_F(CalendarRecord, Factories) {
    const Timestamp start = stamp(calendarLocal(2024, 3, 10, 23, 30));
    const Calendar none = Calendar::instanceNone(start);
    // The start's local date becomes the single list entry, written day-month-year.
    EXPECT_EQ(none.recurrenceList, QStringList{u"10-03-2024"_s});
    EXPECT_EQ(none.timeSlots, std::vector<CalendarTimeSlot>{CalendarTimeSlot::instance()});
    EXPECT_EQ(none.repeatInterval, 1);
    EXPECT_EQ(Calendar::instanceOneOff(start).recurrenceType, RecurrenceType::ONE_OFF);
    EXPECT_EQ(Calendar::instanceWeekdays(start).recurrenceList,
              (QStringList{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s}));
    EXPECT_EQ(Calendar::instanceWeekend(start).recurrenceList, (QStringList{u"Sat"_s, u"Sun"_s}));
    // The second argument is the end. The same instant is accepted for both start and end.
    EXPECT_EQ(Calendar::instanceDaily(start, start).endDate, start);
    const Timestamp now = stamp(calendarLocal(2025, 1, 2, 3, 4));
    EXPECT_EQ(Calendar::instance(RecurrenceType::MONTHLY, now).startDate, now);
}

// Covers the two ways a status is decided: by the start and end of a range, or by a list of dates.
TEST_F(CalendarRecord, StatusAtAnInstant) {
    const Calendar ranged = Calendar::instanceDaily(stamp(calendarLocal(2024, 3, 1)), stamp(calendarLocal(2024, 3, 10)));
    // The range includes its start and excludes its end. One second before 1 March is still
    // PLANNED, midnight on 1 March is ACTIVE, and the end instant itself is already EXPIRED.
    EXPECT_EQ(ranged.getStatus(stamp(calendarLocal(2024, 2, 29, 23, 59, 59))), CalendarStatus::PLANNED);
    EXPECT_EQ(ranged.getStatus(stamp(calendarLocal(2024, 3, 1))), CalendarStatus::ACTIVE);
    EXPECT_EQ(ranged.getStatus(stamp(calendarLocal(2024, 3, 10))), CalendarStatus::EXPIRED);

    // Designated initializers must follow the order in which the members are declared, so
    // timeSlots has to come before recurrenceList here and in the other copies.
    Calendar listed = Calendar::instanceNone(stamp(calendarLocal(2024, 3, 1)))
                          .copyWith({.timeSlots = std::vector{slot(3600, 7200)},
                                     .recurrenceList = QStringList{u"10-03-2024"_s, u"12-03-2024"_s}});
    EXPECT_EQ(listed.getStatus(stamp(calendarLocal(2024, 3, 10, 23, 0))), CalendarStatus::ACTIVE);  // whatever the slots
    // 11 March falls between the two listed dates. Because 12 March is still to come, the calendar
    // counts as PLANNED, not EXPIRED.
    EXPECT_EQ(listed.getStatus(stamp(calendarLocal(2024, 3, 11, 12))), CalendarStatus::PLANNED);
    EXPECT_EQ(listed.getStatus(stamp(calendarLocal(2024, 3, 13))), CalendarStatus::EXPIRED);
}

TEST_F(CalendarRecord, ExpiryAWeekAfterTheLastCoveredInstant) {
    // The end is noon on 10 March, and seven days later is noon on 17 March.
    const Calendar ranged = Calendar::instanceDaily(stamp(calendarLocal(2024, 3, 1)), stamp(calendarLocal(2024, 3, 10, 12)));
    EXPECT_EQ(ranged.getTtl(), stamp(calendarLocal(2024, 3, 17, 12)));
    // A weekly calendar without an end has no last instant, so there is nothing to count a week
    // from.
    EXPECT_EQ(calendarWeekly({u"Mon"_s}, {}).getTtl(), std::nullopt);
    const Calendar oneOff = Calendar::instanceOneOff(stamp(calendarLocal(2024, 3, 10)));
    // The week is counted from local midnight at the start of the listed date, which gives
    // midnight on 17 March.
    EXPECT_EQ(oneOff.getTtl(), stamp(calendarLocal(2024, 3, 17)));
    // Exactly 604,800 s: across the spring change the expiry lands at 01:00.
    const Calendar acrossChange = oneOff.copyWith({.recurrenceList = QStringList{u"28-03-2024"_s, u"02-03-2024"_s}});
    // The list is out of order on purpose: the latest date, 28 March, must win over the last
    // entry, 2 March. Clocks go forward on 31 March, so 168 hours from midnight ends at 01:00 on 4
    // April.
    EXPECT_EQ(acrossChange.getTtl(), stamp(calendarLocal(2024, 4, 4, 1)));
    // A date that cannot be parsed gives no expiry.
    EXPECT_EQ(oneOff.copyWith({.recurrenceList = QStringList{u"bad"_s}}).getTtl(), std::nullopt);
}

// The order depends on the recurrence type: daily sorts before one-off and weekly before monthly.
// Two daily calendars that differ only in their interval compare as equal.
TEST_F(CalendarRecord, SortsByRecurrenceWeight) {
    const Calendar daily = Calendar::instanceDaily(stamp(calendarLocal(2024, 1, 1)));
    const Calendar oneOff = Calendar::instanceOneOff(stamp(calendarLocal(2024, 1, 1)));
    EXPECT_LT(daily.compareTo(oneOff), 0);
    EXPECT_GT(oneOff.compareTo(daily), 0);
    EXPECT_EQ(daily.compareTo(daily.copyWith({.repeatInterval = 4})), 0);
    EXPECT_LT(calendarWeekly({u"Mon"_s}, {}).compareTo(Calendar::instance(RecurrenceType::MONTHLY, Timestamp{})), 0);
}

// Ranges are compared by date alone. January ends at the instant February starts, and because the
// end is excluded they do not overlap, whichever is asked. The range from 15 January has no end,
// so it meets both.
TEST_F(CalendarRecord, DateRangesOverlap) {
    const Calendar jan = Calendar::instanceDaily(stamp(calendarLocal(2024, 1, 1)), stamp(calendarLocal(2024, 2, 1)));
    const Calendar feb = Calendar::instanceDaily(stamp(calendarLocal(2024, 2, 1)), stamp(calendarLocal(2024, 3, 1)));
    const Calendar open = Calendar::instanceDaily(stamp(calendarLocal(2024, 1, 15)));
    EXPECT_FALSE(jan.overlap(feb));
    EXPECT_FALSE(feb.overlap(jan));
    EXPECT_TRUE(jan.overlap(open));
    EXPECT_TRUE(open.overlap(feb));
}

namespace {

// One row of the clash table. An empty clashing list means that no calendar may be reported.
struct ClashCase {
    const char* name;
    std::vector<Calendar> calendars;
    std::vector<size_t> clashing;  // indexes into calendars
};

// Runs while the tests are being registered, before a fixture exists. The rows therefore hold
// finished calendars, and nothing here may depend on the app zone set by CalendarClash.
std::vector<ClashCase> clashCases() {
    const qint64 h = 3600;
    const Calendar monMorning = calendarWeekly({u"Mon"_s}, {slot(8 * h, 10 * h)});
    const Calendar monLate = calendarWeekly({u"Mon"_s}, {slot(10 * h, 12 * h)});
    const Calendar monOverlap = calendarWeekly({u"Mon"_s}, {slot(9 * h, 11 * h)});
    const Calendar tueOverlap = calendarWeekly({u"Tue"_s}, {slot(9 * h, 11 * h)});
    const Calendar daily9 = Calendar::instanceDaily(stamp(calendarLocal(2024, 1, 1))).copyWith({.timeSlots = std::vector{slot(9 * h, 11 * h)}});
    const Calendar daily8 = Calendar::instanceDaily(stamp(calendarLocal(2024, 1, 1))).copyWith({.timeSlots = std::vector{slot(8 * h, 10 * h)}});
    // The end of 0 closes the slot at midnight, so it covers 20:00 to 24:00 and stays clear of the
    // morning slots.
    const Calendar dailyEvening = Calendar::instanceDaily(stamp(calendarLocal(2024, 1, 1))).copyWith({.timeSlots = std::vector{slot(20 * h, 0)}});
    // Same weekday and hours as monMarch, so only the separate date ranges keep these two apart.
    const Calendar monJanuary = calendarWeekly({u"Mon"_s}, {slot(8 * h, 10 * h)}, calendarLocal(2024, 1, 1), calendarLocal(2024, 2, 1));
    const Calendar monMarch = calendarWeekly({u"Mon"_s}, {slot(8 * h, 10 * h)}, calendarLocal(2024, 3, 1), calendarLocal(2024, 4, 1));
    const Calendar weekdays = Calendar::instanceWeekdays(stamp(calendarLocal(2024, 1, 1))).copyWith({.timeSlots = std::vector{slot(9 * h, 11 * h)}});
    // An empty slot list stands for the whole day, so this clashes with any slot on a Monday.
    const Calendar allDayMon = calendarWeekly({u"Mon"_s}, {});
    // Built before any test sets the zone, so the dates are listed explicitly.
    const Calendar oneOffMon = Calendar::instanceOneOff(stamp(calendarLocal(2024, 1, 8)))
                                   .copyWith({.timeSlots = std::vector{slot(9 * h, 11 * h)}, .recurrenceList = QStringList{u"08-01-2024"_s}});
    // 8 January 2024 is a Monday and 9 January a Tuesday, so only the first meets the Monday
    // calendars.
    const Calendar oneOffTue = oneOffMon.copyWith({.recurrenceList = QStringList{u"09-01-2024"_s}});
    Calendar monthly5 = Calendar::instance(RecurrenceType::MONTHLY, stamp(calendarLocal(2024, 1, 1)))
                            .copyWith({.startDate = stamp(calendarLocal(2024, 1, 1)),
                                       .timeSlots = std::vector{slot(9 * h, 11 * h)},
                                       .recurrenceList = QStringList{u"5"_s}});
    // The day is "05" here and "5" above. The clash is found only if days are compared as numbers
    // and not as text. The slots 8 to 10 and 9 to 11 share the hour from 9.
    Calendar monthly05 = monthly5.copyWith({.timeSlots = std::vector{slot(8 * h, 10 * h)}, .recurrenceList = QStringList{u"05"_s}});
    // Yearly entries are day-month, so this is 5 March, a day that the monthly "05" also covers.
    Calendar annual = monthly5.copyWith({.recurrenceType = RecurrenceType::ANNUALLY, .recurrenceList = QStringList{u"05-03"_s}});
    // Slots that only touch, such as 8 to 10 and 10 to 12, do not clash, and neither do two equal
    // calendars. In the four-calendar row, monLate and monMorning do not meet each other, but each
    // shares an hour with monOverlap, hence 0, 2 and 3. The Tuesday calendar at index 1 is left
    // out.
    return {
        {"touching windows", {monMorning, monLate}, {}},
        {"overlapping windows", {monMorning, monOverlap}, {0, 1}},
        {"different weekdays", {monMorning, tueOverlap}, {}},
        {"equal calendars", {monMorning, monMorning}, {}},
        {"disjoint date ranges", {monJanuary, monMarch}, {}},
        {"two daily calendars", {daily9, daily8}, {0, 1}},
        {"two daily, separate hours", {daily8, dailyEvening}, {}},
        {"daily and weekly", {daily9, monMorning}, {0, 1}},
        {"weekly and weekdays", {monMorning, weekdays}, {0, 1}},
        {"no slots is the whole day", {allDayMon, monLate}, {0, 1}},
        {"date on a listed weekday", {oneOffMon, monMorning}, {0, 1}},
        {"date on another weekday", {oneOffTue, monMorning}, {}},
        {"monthly 5 and 05", {monthly5, monthly05}, {0, 1}},
        {"annual day in monthly list", {annual, monthly05}, {0, 1}},
        {"only the clashing ones", {monLate, tueOverlap, monMorning, monOverlap}, {0, 2, 3}},
        {"one clash among many", {monMorning, tueOverlap, monLate, dailyEvening, monOverlap}, {0, 2, 4}},
    };
}

// Sits in the same namespace as ClashCase so that GoogleTest finds it, and prints the row's name
// instead of its raw bytes.
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class CalendarClash : public ::testing::TestWithParam<ClashCase> {
protected:
    ScopedAppTimeZone zone{kCalendarZone};
};

}  // namespace

TEST_P(CalendarClash, FindsCalendarsThatCoverTheSameMoment) {
    const auto& c = GetParam();
    std::vector<Calendar> expected;
    // Copied in index order, so the comparison below also requires overlapCalendars to keep the
    // input order and to report a calendar once, however many others it clashes with.
    for (size_t i : c.clashing) expected.push_back(c.calendars[i]);
    EXPECT_EQ(Calendar::overlapCalendars(c.calendars), expected) << c.name;
}

// Without a name generator the tests are numbered. The row names contain spaces and could not
// serve as test names, so the assertion prints them instead.
INSTANTIATE_TEST_SUITE_P(Table, CalendarClash, ::testing::ValuesIn(clashCases()));

namespace {

// Registers the phrases that the summaries look up, so the expected strings rest on the wording
// given here and not on the app's translations.
class CalendarTexts : public ::testing::Test {
protected:
    ScopedAppTimeZone zone{kCalendarZone};
    testing_support::ScopedTexts texts{
        u"data_time_extensions"_s,
        {{u"daily"_s, u"Daily"_s},         {u"every"_s, u"Every"_s},         {u"days"_s, u"days"_s},
         {u"weeks"_s, u"weeks"_s},         {u"all_days"_s, u"all days"_s},   {u"weekend"_s, u"Weekend"_s},
         {u"weekdays"_s, u"Weekdays"_s},   {u"every_month"_s, u"Monthly on"_s}, {u"every_year"_s, u"Yearly on"_s},
         {u"at"_s, u"at"_s},               {u"Mon"_s, u"Monday"_s},          {u"Wed"_s, u"Wednesday"_s},
         {u"Sat"_s, u"Saturday"_s},        {u"Sun"_s, u"Sunday"_s},          {u"midnight"_s, u"midnight"_s},
         {u"due"_s, u"Due"_s},             {u"access_time_24_hours"_s, u"24 hours"_s}}};
    // The {} is replaced by the list of days, as in "Every 2 weeks on Monday, Wednesday".
    testing_support::ScopedTexts more{u"global"_s, {{u"on_device"_s, u"on {}"_s}}};
    // The same key exists in two groups with different capitals: "Weekdays" stands alone as a
    // title, while this lower-case one ends "Every 2 weeks on weekdays".
    testing_support::ScopedTexts login{u"page_login"_s, {{u"weekdays"_s, u"weekdays"_s}}};
    testing_support::ScopedTexts dialog{u"calendar_timeslot_dialog"_s,
                                        {{u"time_range_note"_s, u"From {} to {}"_s},
                                         {u"time_range_overdue_note"_s, u"From {} to {}, then overdue"_s},
                                         {u"due_time_overdue_note"_s, u"Due by {}, then overdue"_s},
                                         {u"disappears_at_midnight"_s, u"Disappears at midnight"_s},
                                         {u"due_time_note"_s, u"Due by {}"_s}}};
    // A Tuesday. It is passed as the reference day for turning slot seconds into clock times, and
    // it is the start of several calendars below.
    const Timestamp day = stamp(calendarLocal(2024, 3, 5, 12));
};

}  // namespace

TEST_F(CalendarTexts, Summaries) {
    const qint64 h = 3600;
    const Calendar monWed = calendarWeekly({u"Mon"_s, u"Wed"_s}, {slot(8 * h, 10 * h + 1800)});
    EXPECT_EQ(monWed.prettyTitle(day), u"Every Monday, Wednesday at 8:00am-10:30am"_s);
    // The false argument leaves out the time part; the default adds it after "at".
    EXPECT_EQ(monWed.prettyTitle(day, false), u"Every Monday, Wednesday"_s);
    EXPECT_EQ(monWed.copyWith({.repeatInterval = 2}).prettyTitle(day, false), u"Every 2 weeks on Monday, Wednesday"_s);
    // A title of only spaces counts as no title, so the generated summary is used. A real title
    // replaces the whole summary, time included.
    EXPECT_EQ(monWed.copyWith({.title = u"   "_s}).prettyTitle(day, false), u"Every Monday, Wednesday"_s);
    EXPECT_EQ(monWed.copyWith({.title = u"School"_s}).prettyTitle(day), u"School"_s);

    const Calendar daily = Calendar::instanceDaily(day);
    // instanceDaily comes with one whole-day slot, which reads "24 hours". The weekly calendars
    // with no slots further down get no time part at all.
    EXPECT_EQ(daily.prettyTitle(day), u"Daily at 24 hours"_s);
    EXPECT_EQ(daily.copyWith({.repeatInterval = 3}).prettyTitle(day, false), u"Every 3 days"_s);
    // An interval of 0 reads the same as 1 instead of producing "Every 0 days".
    EXPECT_EQ(daily.copyWith({.repeatInterval = 0}).prettyTitle(day, false), u"Daily"_s);
    EXPECT_EQ(Calendar::instanceWeekend(day).prettyTitle(day, false), u"Weekend"_s);
    // The short name "Weekend" is used only for a weekly repeat. With an interval of 2 the days
    // are spelled out, whereas Monday to Friday keeps a word of its own.
    EXPECT_EQ(Calendar::instanceWeekend(day).copyWith({.repeatInterval = 2}).prettyTitle(day, false),
              u"Every 2 weeks on Saturday, Sunday"_s);
    EXPECT_EQ(Calendar::instanceWeekdays(day).prettyTitle(day, false), u"Weekdays"_s);
    EXPECT_EQ(Calendar::instanceWeekdays(day).copyWith({.repeatInterval = 2}).prettyTitle(day, false),
              u"Every 2 weeks on weekdays"_s);
    // All seven days together read as "Daily", or as "all days" once an interval is involved.
    const QStringList all{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s};
    EXPECT_EQ(calendarWeekly(all, {}).prettyTitle(day), u"Daily"_s);
    EXPECT_EQ(calendarWeekly(all, {}).copyWith({.repeatInterval = 2}).prettyTitle(day), u"Every 2 weeks on all days"_s);

    const Calendar monthly = daily.copyWith({.recurrenceType = RecurrenceType::MONTHLY, .recurrenceList = QStringList{u"05"_s, u"20"_s}});
    // Leading zeros are dropped, so "05" is shown as 5.
    EXPECT_EQ(monthly.prettyTitle(day, false), u"Monthly on 5, 20"_s);
    const Calendar annual = daily.copyWith({.recurrenceType = RecurrenceType::ANNUALLY, .recurrenceList = QStringList{u"05-03"_s, u"29-02"_s}});
    EXPECT_EQ(annual.prettyTitle(day, false), u"Yearly on 5 Mar, 29 Feb"_s);
    const Calendar none = Calendar::instanceNone(day);
    // A single date is shown with its weekday; two or more dates are shown without it.
    EXPECT_EQ(none.prettyTitle(day, false), u"Tue, 5 Mar 2024"_s);
    EXPECT_EQ(none.copyWith({.recurrenceList = QStringList{u"05-03-2024"_s, u"07-03-2024"_s}}).prettyTitle(day, false),
              u"5 Mar 2024, 7 Mar 2024"_s);
}

// Checks the three slot texts at the edges of the day, where a start of 0 and an end of 0 or
// 86,400 each get special wording.
TEST_F(CalendarTexts, SlotTexts) {
    const qint64 h = 3600;
    EXPECT_EQ(slot(0, 0).prettyTitle(day), u"24 hours"_s);
    EXPECT_EQ(slot(0, 8 * h).prettyTitle(day), u"12:00am-8:00am"_s);
    EXPECT_EQ(slot(20 * h, 0).prettyTitle(day), u"8:00pm-midnight"_s);
    // Here 86,400 is shown as a clock time, while an end of 0 is shown as the word "midnight".
    // activityDueTitle below words both as "midnight".
    EXPECT_EQ(slot(20 * h, 86'400).prettyTitle(day), u"8:00pm-12:00am"_s);

    EXPECT_EQ(slot(0, 0).activityDueTitle(day), u"Due midnight"_s);
    EXPECT_EQ(slot(0, 86'400).activityDueTitle(day), u"Due midnight"_s);
    EXPECT_EQ(slot(20 * h, 0).activityDueTitle(day), u"8:00pm - midnight"_s);
    // A start of 0 is treated as having no start, so only the due time is shown.
    EXPECT_EQ(slot(0, 17 * h).activityDueTitle(day), u"Due 5:00pm"_s);
    EXPECT_EQ(slot(9 * h, 17 * h).activityDueTitle(day), u"9:00am - 5:00pm"_s);

    EXPECT_EQ(slot(9 * h, 17 * h).activityTimeDescription(day), u"From 9:00am to 5:00pm"_s);
    // The first flag adds "then overdue" to a slot that has a start. A slot starting at 0 says so
    // even without the flag, and the second flag takes the phrase away again.
    EXPECT_EQ(slot(9 * h, 0).activityTimeDescription(day, true), u"From 9:00am to midnight, then overdue"_s);
    EXPECT_EQ(slot(0, 17 * h).activityTimeDescription(day), u"Due by 5:00pm, then overdue"_s);
    EXPECT_EQ(slot(0, 0).activityTimeDescription(day, false, true), u"Disappears at midnight"_s);
    EXPECT_EQ(slot(0, 17 * h).activityTimeDescription(day, false, true), u"Due by 5:00pm"_s);
}

// Needs no fixture, because the instants passed in carry their own zone and the other calls here
// work on plain seconds.
TEST(CalendarTimeSlotTest, TimeLeftAndClockTexts) {
    const QTimeZone zone{QByteArray(kCalendarZone)};
    const auto at = [&](int h, int m, int s) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s), zone); };
    // Seconds are dropped before subtracting: 23:59:30 counts as 23:59, so 60 seconds remain, not
    // 30.
    EXPECT_EQ(slot(0, 0).getTimeLeft(at(23, 59, 30)), (Tuple<bool, qint64>(true, 60)));
    EXPECT_EQ(slot(0, 18 * 3600).getTimeLeft(at(18, 30, 0)), (Tuple<bool, qint64>(false, -1800)));
    // 18:00:59 counts as 18:00, leaving 0, and zero still counts as in time. At 18:30 the result
    // is false with -1800.
    EXPECT_EQ(slot(0, 18 * 3600).getTimeLeft(at(18, 0, 59)), (Tuple<bool, qint64>(true, 0)));
    // 32,700 is 9 × 3600 plus 5 × 60. A full day of 86,400 wraps round to 00:00.
    EXPECT_EQ(CalendarTimeSlot::to24StringFormat(32'700), u"09:05"_s);
    EXPECT_EQ(CalendarTimeSlot::to24StringFormat(86'400), u"00:00"_s);
    EXPECT_EQ(slot(1, 2).toString(), u"CalendarTimeSlot{id: null, startTime: 1, endTime: 2}"_s);
    RecordingRecordLog log;
    // endTime is missing, so there is no slot and the failure is logged once.
    EXPECT_EQ(CalendarTimeSlot::fromDocumentSnapshot({{u"startTime"_s, 1}}, log), std::nullopt);
    EXPECT_EQ(log.entries.size(), 1u);
}
