/*
 * Checks whether a calendar matches a given moment, which takes a day rule, a time-of-day rule and
 * the calendar's start and end together. A table holds nearly all cases, and one more test covers
 * the hour that occurs twice in autumn. Dates are written as wall-clock text and turned into
 * instants in one fixed zone, which is also set as the app's zone while a test runs. Many cases
 * sit on either side of a boundary, so a change to a comparison or to the counting of days shows
 * up there.
 */
#include "app/services/calendar_service.h"
#include "tests/support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using testing_support::ScopedAppTimeZone;

namespace {

// Every case runs in a family zone with clock changes (last Sundays of March and October).
const char* kZone = "Europe/Berlin";

// The parsed value belongs to the machine's zone, so only its date and time are taken and placed
// in kZone. For a time that occurs twice, Qt chooses one of the two instants; CalendarMatchDst
// names both through UTC instead.
QDateTime local(const char* text) {
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s).date(),
                     QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s).time(),
                     QTimeZone(QByteArray(kZone)));
}

// A timestamp is an instant without a zone, so the service has to turn it back into family time to
// find the start's day and time.
Timestamp stamp(const char* text) { return Timestamp::fromMillisecondsSinceEpoch(local(text).toMSecsSinceEpoch()); }

// Both ends are seconds of the wall-clock day: 8 * 3600 is 08:00. The start belongs to the slot
// and the end does not; an end of 0 stands for the midnight that closes the day.
CalendarTimeSlot slot(qint64 start, qint64 end) { return CalendarTimeSlot(std::nullopt, start, end); }

struct CalendarMatchCase {
    const char* name;
    Calendar calendar;
    const char* at;
    bool expected;
};

// The form of list depends on the type: short day names for the weekly kinds, days of the month
// for MONTHLY, day-month for ANNUALLY, and day-month-year for NONE and ONE_OFF. No slots means the
// whole day, and no end means the calendar runs on.
Calendar make(RecurrenceType type, const char* start, QStringList list = {}, qint64 interval = 1,
              std::vector<CalendarTimeSlot> slots = {}, std::optional<const char*> end = std::nullopt) {
    return Calendar(std::nullopt, std::nullopt, stamp(start), end ? std::optional(stamp(*end)) : std::nullopt,
                    std::move(slots), type, std::move(list), interval);
}

// Runs when GoogleTest registers the tests, before a fixture has set the app's zone, which is why
// the helpers name kZone themselves. The every-2nd-day cases starting at 20:00 on 1 March expect
// the count to turn at 20:00: 2 March still matches at 19:59:59 and no longer at 20:00, and 3
// March matches again from 20:00.
std::vector<CalendarMatchCase> matchCases() {
    using R = RecurrenceType;
    // With an interval of 2 from Monday 4 March, whole weeks since the start decide: 11 March is 7
    // days on, week 1, and fails although Monday is listed; 20 March is 16 days on, week 2, and
    // matches.
    const QStringList monWed{u"Mon"_s, u"Wed"_s};
    // The clock-change cases fail if elapsed hours are used. From 29 March 2025 00:00 to 31 March
    // 00:30 only 47.5 hours pass, which is one full 24-hour day, yet two calendar days, so the day
    // matches. In autumn, 25 October 00:00 to 27 October 23:30 is 72.5 hours but still day two.
    // Likewise 03:30 on 31 March 2024 is 2.5 hours after midnight and must still fall into the
    // slot from 3 to 4.
    return {
        {"daily before start on start day", make(R::DAILY, "2024-03-01 10:00:00"), "2024-03-01 09:59:59", false},
        {"daily at start", make(R::DAILY, "2024-03-01 10:00:00"), "2024-03-01 10:00:00", true},
        {"daily later day", make(R::DAILY, "2024-03-01 10:00:00"), "2024-03-05 00:00:00", true},
        // Every 2nd day counts calendar days of the family zone from the start's day,
        // whatever the time of day the calendar started at.
        {"daily/2 first block end", make(R::DAILY, "2024-03-01 20:00:00", {}, 2), "2024-03-02 19:59:59", true},
        {"daily/2 second block", make(R::DAILY, "2024-03-01 20:00:00", {}, 2), "2024-03-02 20:00:00", false},
        {"daily/2 third block", make(R::DAILY, "2024-03-01 20:00:00", {}, 2), "2024-03-03 20:00:00", true},
        {"daily/2 third block ends at the start's time", make(R::DAILY, "2024-03-01 20:00:00", {}, 2), "2024-03-04 19:59:59", true},
        {"daily/3 on the 4th", make(R::DAILY, "2024-03-01 00:00:00", {}, 3), "2024-03-04 12:00:00", true},
        {"daily/3 on the 7th", make(R::DAILY, "2024-03-01 00:00:00", {}, 3), "2024-03-07 12:00:00", true},
        {"daily/3 on the 2nd", make(R::DAILY, "2024-03-01 00:00:00", {}, 3), "2024-03-02 12:00:00", false},
        // A stored interval of 0 counts as every day rather than failing.
        {"daily/0", make(R::DAILY, "2024-03-01 00:00:00", {}, 0), "2024-03-02 12:00:00", true},
        {"weekly/0 listed day", make(R::WEEKLY, "2024-03-04 00:00:00", monWed, 0), "2024-03-13 12:00:00", true},
        {"weekly/2 first Monday", make(R::WEEKLY, "2024-03-04 00:00:00", monWed, 2), "2024-03-04 08:00:00", true},
        {"weekly/2 first Wednesday", make(R::WEEKLY, "2024-03-04 00:00:00", monWed, 2), "2024-03-06 08:00:00", true},
        {"weekly/2 first Tuesday", make(R::WEEKLY, "2024-03-04 00:00:00", monWed, 2), "2024-03-05 08:00:00", false},
        {"weekly/2 second week", make(R::WEEKLY, "2024-03-04 00:00:00", monWed, 2), "2024-03-11 08:00:00", false},
        {"weekly/2 third week", make(R::WEEKLY, "2024-03-04 00:00:00", monWed, 2), "2024-03-20 08:00:00", true},
        {"weekend on Sunday", make(R::WEEKEND, "2024-03-01 00:00:00", {u"Sat"_s, u"Sun"_s}), "2024-03-03 08:00:00", true},
        {"weekdays on Saturday", make(R::WEEKDAYS, "2024-03-01 00:00:00", {u"Mon"_s, u"Fri"_s}), "2024-03-02 08:00:00", false},
        {"monthly 5", make(R::MONTHLY, "2024-01-01 00:00:00", {u"5"_s}), "2024-03-05 08:00:00", true},
        {"monthly 05", make(R::MONTHLY, "2024-01-01 00:00:00", {u"05"_s}), "2024-03-05 08:00:00", true},
        {"monthly 31 in April", make(R::MONTHLY, "2024-01-01 00:00:00", {u"31"_s}), "2024-04-30 08:00:00", false},
        {"monthly 29 in leap Feb", make(R::MONTHLY, "2024-01-01 00:00:00", {u"29"_s}), "2024-02-29 08:00:00", true},
        {"annual 29-02 leap", make(R::ANNUALLY, "2023-01-01 00:00:00", {u"29-02"_s}), "2024-02-29 08:00:00", true},
        {"annual 29-02 not 1 Mar", make(R::ANNUALLY, "2023-01-01 00:00:00", {u"29-02"_s}), "2023-03-01 08:00:00", false},
        {"annual d-M", make(R::ANNUALLY, "2023-01-01 00:00:00", {u"5-3"_s}), "2024-03-05 08:00:00", true},
        {"annual dd-M", make(R::ANNUALLY, "2023-01-01 00:00:00", {u"05-3"_s}), "2024-03-05 08:00:00", true},
        {"none listed date", make(R::NONE, "2024-03-01 00:00:00", {u"10-03-2024"_s, u"12-03-2024"_s}), "2024-03-12 23:59:59", true},
        {"none unlisted date", make(R::NONE, "2024-03-01 00:00:00", {u"10-03-2024"_s, u"12-03-2024"_s}), "2024-03-11 12:00:00", false},
        {"one-off", make(R::ONE_OFF, "2024-03-01 00:00:00", {u"31-03-2024"_s}), "2024-03-31 12:00:00", true},
        {"end is exclusive", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {}, "2024-03-10 12:00:00"), "2024-03-10 12:00:00", false},
        {"before end", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {}, "2024-03-10 12:00:00"), "2024-03-10 11:59:59", true},
        {"end wins over all-day slot", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(0, 0)}, "2024-03-10 12:00:00"), "2024-03-10 13:00:00", false},
        // Time slots.
        {"slot start inclusive", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(8 * 3600, 10 * 3600)}), "2024-03-05 08:00:00", true},
        {"slot end exclusive", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(8 * 3600, 10 * 3600)}), "2024-03-05 10:00:00", false},
        {"slot end 0 is midnight", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(22 * 3600, 0)}), "2024-03-05 23:59:59", true},
        {"slot across midnight holds nothing", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(22 * 3600, 2 * 3600)}), "2024-03-05 23:00:00", false},
        {"slot across midnight after", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(22 * 3600, 2 * 3600)}), "2024-03-05 01:00:00", false},
        {"second slot", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(0, 3600), slot(20 * 3600, 0)}), "2024-03-05 21:00:00", true},
        // Clock changes in the family zone: times of day are read from the wall clock.
        {"spring forward after gap", make(R::DAILY, "2024-03-01 00:00:00", {}, 1, {slot(3 * 3600, 4 * 3600)}), "2024-03-31 03:30:00", true},
        {"spring forward evening slot", make(R::WEEKEND, "2024-03-01 00:00:00", {u"Sun"_s}, 1, {slot(22 * 3600, 0)}), "2024-03-31 23:00:00", true},
        {"fall back repeated hour", make(R::DAILY, "2024-10-01 00:00:00", {}, 1, {slot(2 * 3600, 3 * 3600)}), "2024-10-27 02:30:00", true},
        // Clock changes between the start and the day: a day is a calendar day, 23 or 25 hours long.
        {"daily/2 after spring forward, first hour", make(R::DAILY, "2025-03-29 00:00:00", {}, 2), "2025-03-31 00:30:00", true},
        {"daily/2 after spring forward, second hour", make(R::DAILY, "2025-03-29 00:00:00", {}, 2), "2025-03-31 01:30:00", true},
        {"daily/2 day of spring forward", make(R::DAILY, "2025-03-29 00:00:00", {}, 2), "2025-03-30 23:30:00", false},
        {"daily/2 after fall back, last hour", make(R::DAILY, "2025-10-25 00:00:00", {}, 2), "2025-10-27 23:30:00", true},
        {"daily/2 day after fall back", make(R::DAILY, "2025-10-25 00:00:00", {}, 2), "2025-10-28 00:30:00", false},
        {"weekly/2 after spring forward, first hour", make(R::WEEKLY, "2025-03-24 00:00:00", {u"Mon"_s}, 2), "2025-04-07 00:30:00", true},
        {"weekly/2 odd week after spring forward", make(R::WEEKLY, "2025-03-24 00:00:00", {u"Mon"_s}, 2), "2025-03-31 00:30:00", false},
        {"weekly/2 after fall back, last hour", make(R::WEEKLY, "2025-10-20 00:00:00", {u"Sun"_s}, 2), "2025-11-02 23:30:00", false},
        {"weekly/2 third week after fall back", make(R::WEEKLY, "2025-10-20 00:00:00", {u"Mon"_s}, 2), "2025-11-03 00:30:00", true},
    };
}

void PrintTo(const CalendarMatchCase& c, std::ostream* os) { *os << c.name << " at " << c.at; }

class CalendarMatch : public ::testing::TestWithParam<CalendarMatchCase> {
protected:
    // Holds the app's zone at kZone for as long as the test object lives.
    ScopedAppTimeZone zone{kZone};
};

}  // namespace

TEST_P(CalendarMatch, DayRuleAndTimeOfDayRule) {
    const auto& c = GetParam();
    // The case name is added to the message because the tests themselves are only numbered.
    EXPECT_EQ(CalendarService().isMatched(c.calendar, local(c.at)), c.expected) << c.name;
}

// No name generator here: the case names contain spaces and slashes, which GoogleTest does not
// allow in test names.
INSTANTIATE_TEST_SUITE_P(Table, CalendarMatch, ::testing::ValuesIn(matchCases()));

TEST(CalendarMatchDst, FallBackHourMatchesBothTimes) {
    // This test does not use the CalendarMatch fixture, so it has to set the zone itself.
    ScopedAppTimeZone zone(kZone);
    const Calendar c = make(RecurrenceType::DAILY, "2024-10-01 00:00:00", {}, 1, {slot(2 * 3600, 3 * 3600)});
    // 00:30 UTC and 01:30 UTC are both 02:30 on the wall clock.
    const QTimeZone berlin{QByteArray(kZone)};
    // Still summer time, two hours ahead of UTC; the next one is an hour later, in winter time,
    // one hour ahead.
    const QDateTime first = QDateTime(QDate(2024, 10, 27), QTime(0, 30), QTimeZone::utc()).toTimeZone(berlin);
    const QDateTime second = QDateTime(QDate(2024, 10, 27), QTime(1, 30), QTimeZone::utc()).toTimeZone(berlin);
    EXPECT_TRUE(CalendarService().isMatched(c, first));
    EXPECT_TRUE(CalendarService().isMatched(c, second));
    // An hour of real time after the second 02:30 is 03:30, past the slot's end at 03:00.
    EXPECT_FALSE(CalendarService().isMatched(c, second.addSecs(3600)));
}
