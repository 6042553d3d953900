/*
 * Covers time arithmetic and the date and time texts shown to users. Three kinds of time are
 * involved: timestamps as instants, date-times that carry a zone, and plain times of day, with the
 * app time zone deciding which day an instant belongs to. Tests override that zone and the clock
 * through scoped objects, which must exist before the call under test. The text tests then fix the
 * wording per language, the hiding of the current year and the relative day words.
 */
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/date_format.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::Timestamp;
using testing_support::FakeClock;
using testing_support::ScopedAppTimeZone;

namespace {

QDateTime at(const char* zone, int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone(QByteArray(zone)));
}

Timestamp ts(const QDateTime& dt) { return Timestamp::fromMillisecondsSinceEpoch(dt.toMSecsSinceEpoch()); }

// U+202F, a narrow no-break space that looks like an ordinary one; an expected text typed with a
// plain space would not match.
const QString kNarrowNbsp = QString(QChar(0x202F));

}  // namespace

TEST(TimestampExtensionsTest, ComparesAtMillisecondPrecision) {
    // Fields are seconds and nanoseconds. Cut to milliseconds, a and b are both 100,001, so
    // neither comes first; c is 100,002.
    const Timestamp a{100, 1'500'000};
    const Timestamp b{100, 1'900'000};  // the same millisecond
    EXPECT_FALSE(TimestampExtensions::isBefore(a, b));
    EXPECT_FALSE(TimestampExtensions::isAfter(b, a));
    const Timestamp c{100, 2'000'000};
    EXPECT_TRUE(TimestampExtensions::isBefore(a, c));
    EXPECT_TRUE(TimestampExtensions::isAfter(c, a));

    // The timestamp loses its extra half millisecond before the addition: 100,001 ms plus 1.5 ms
    // is cut to 100,002. Adding to the full 100,001.5 ms would give 100,003.
    EXPECT_EQ(TimestampExtensions::add(a, 1500us).millisecondsSinceEpoch(), 100'002);
    EXPECT_EQ(TimestampExtensions::subtract(a, 2s).millisecondsSinceEpoch(), 98'001);
    // Even adding whole seconds drops the part below a millisecond: 1,500,000 ns becomes
    // 1,000,000.
    EXPECT_EQ(TimestampExtensions::add(a, 86'400s).nanoseconds, 1'000'000);
}

TEST(TimestampExtensionsTest, IsRecentIsStrictlyBelowTheThreshold) {
    const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(1'000'000);
    // The default limit is 120,000 ms and is itself excluded: 880,000 lies exactly that far from
    // now, 880,001 one millisecond less.
    EXPECT_FALSE(TimestampExtensions::isRecent(now, Timestamp::fromMillisecondsSinceEpoch(880'000)));
    EXPECT_TRUE(TimestampExtensions::isRecent(now, Timestamp::fromMillisecondsSinceEpoch(880'001)));
    // Distance counts in both directions, so a time 119,999 ms in the future is recent as well.
    EXPECT_TRUE(TimestampExtensions::isRecent(now, Timestamp::fromMillisecondsSinceEpoch(1'119'999)));
    EXPECT_FALSE(TimestampExtensions::isRecent(now, std::nullopt));
    // This gap of 11,000 ms would pass with the default limit; the explicit 10 rejects it.
    EXPECT_FALSE(TimestampExtensions::isRecent(now, Timestamp::fromMillisecondsSinceEpoch(989'000), 10));
}

// One instant is tried in several zones, each in its own block so that an override ends before the
// next begins.
TEST(TimestampExtensionsTest, DayStartFollowsTheAppTimeZone) {
    const QDateTime late = at("UTC", 2024, 3, 10, 23, 59, 59);
    {
        // Still UTC: day starts are UTC midnights.
        EXPECT_EQ(TimestampExtensions::toDayStart(ts(late)), ts(at("UTC", 2024, 3, 10)));
        EXPECT_EQ(TimestampExtensions::toDayStart(ts(at("UTC", 2024, 3, 10))), ts(at("UTC", 2024, 3, 10)));
    }
    {
        ScopedAppTimeZone kyiv("Europe/Kyiv");
        // 23:59:59 UTC is already 01:59:59 of the 11th in Kyiv.
        EXPECT_EQ(TimestampExtensions::toDayStart(ts(late)), ts(at("Europe/Kyiv", 2024, 3, 11)));
        EXPECT_EQ(TimestampExtensions::toDateTime(ts(late)).timeZone().id(), QByteArray("Europe/Kyiv"));
    }
    {
        ScopedAppTimeZone newYork("America/New_York");
        // 23:59:59 UTC is 19:59:59 in New York, so the day is still the 10th, unlike in Kyiv.
        EXPECT_EQ(TimestampExtensions::toDayStart(ts(late)), ts(at("America/New_York", 2024, 3, 10)));
        // The spring-forward day starts at 05:00 UTC, the next at 04:00 UTC.
        EXPECT_EQ(TimestampExtensions::toDayStart(ts(at("America/New_York", 2024, 3, 10, 12))).seconds,
                  at("UTC", 2024, 3, 10, 5).toSecsSinceEpoch());
        EXPECT_EQ(TimestampExtensions::toDayStart(ts(at("America/New_York", 2024, 3, 11, 12))).seconds,
                  at("UTC", 2024, 3, 11, 4).toSecsSinceEpoch());
    }
}

TEST(TZDateTimeExtensionsTest, DaysAndSecondsOfTheDay) {
    ScopedAppTimeZone berlin("Europe/Berlin");
    // 05:00 in Tokyo on the 10th is 21:00 in Berlin on the 9th. Converting the zone before taking
    // the date would give the wrong day here.
    const QDateTime t = at("Asia/Tokyo", 2024, 3, 10, 5, 0);
    // The calendar date is read in the input's own zone and placed in the app zone.
    EXPECT_EQ(TZDateTimeExtensions::toDayStart(t), at("Europe/Berlin", 2024, 3, 10));
    // Seconds are counted on the input's own clock: UTC midnight gives 0 although Berlin already
    // shows 01:00. Milliseconds are cut off, so the last value of a normal day is 86,399.
    EXPECT_EQ(TZDateTimeExtensions::toDaySeconds(at("UTC", 2024, 3, 10)), 0);
    EXPECT_EQ(TZDateTimeExtensions::toDaySeconds(at("UTC", 2024, 3, 10, 23, 59, 59, 999)), 86'399);

    const QDateTime ref = at("Europe/Berlin", 2024, 3, 10, 12);
    EXPECT_TRUE(TZDateTimeExtensions::isSameDate(at("Europe/Berlin", 2024, 3, 10, 0, 0), ref));
    EXPECT_TRUE(TZDateTimeExtensions::isDayBefore(at("Europe/Berlin", 2024, 3, 9, 23, 0), ref));
    // "Day before" means the directly preceding date, not just any earlier one.
    EXPECT_FALSE(TZDateTimeExtensions::isDayBefore(at("Europe/Berlin", 2024, 3, 8, 23, 0), ref));
    EXPECT_TRUE(TZDateTimeExtensions::isDayAfter(at("Europe/Berlin", 2024, 3, 11, 1, 0), ref));
    // Around a clock change the day before is that of the reference minus 24 hours:
    // 00:30 on 1 April minus 24 h is 23:30 on 30 March (the night lost an hour).
    const QDateTime afterChange = at("Europe/Berlin", 2024, 4, 1, 0, 30);
    EXPECT_TRUE(TZDateTimeExtensions::isDayBefore(at("Europe/Berlin", 2024, 3, 30, 12), afterChange));
    EXPECT_FALSE(TZDateTimeExtensions::isDayBefore(at("Europe/Berlin", 2024, 3, 31, 12), afterChange));

    // These compare instants, so the same moment written in another zone counts as equal.
    EXPECT_TRUE(TZDateTimeExtensions::greaterOrEq(ref, ref.toTimeZone(QTimeZone::utc())));
    EXPECT_TRUE(TZDateTimeExtensions::lessOrEq(ref, ref));
    EXPECT_FALSE(TZDateTimeExtensions::lessOrEq(ref.addMSecs(1), ref));
}

TEST(DateTimeExtensionsTest, PlainDateTimes) {
    // Late evening in UTC, so that a zone to the east already has the next date.
    const QDateTime utcLate(QDate(2024, 3, 10), QTime(23, 30), Qt::UTC);
    {
        EXPECT_EQ(DateTimeExtensions::_those(utcLate), utcLate);
        const QDateTime start = DateTimeExtensions::toDayStart(utcLate);
        EXPECT_EQ(start, QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC));
        EXPECT_EQ(start.timeSpec(), Qt::UTC);
    }
    {
        ScopedAppTimeZone kyiv("Europe/Kyiv");
        EXPECT_EQ(DateTimeExtensions::_those(utcLate).timeZone().id(), QByteArray("Europe/Kyiv"));
        // Changing the app zone must not move the instant, just the way it is displayed.
        EXPECT_EQ(DateTimeExtensions::toTimestamp(utcLate), ts(utcLate));
        // In Kyiv it is already the 11th: a plain date-time at device midnight of that date.
        const QDateTime start = DateTimeExtensions::toDayStart(utcLate);
        EXPECT_EQ(start.date(), QDate(2024, 3, 11));
        EXPECT_EQ(start.time(), QTime(0, 0));
        // The result is in the device's local time, whose zone depends on the machine running the
        // test. That is why date and time are compared separately instead of against a Kyiv
        // instant.
        EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
    }
}

TEST(TimeOfDayExtensionsTest, PlacesATimeOfDayOnTheTimestampsDay) {
    ScopedAppTimeZone kyiv("Europe/Kyiv");
    const Timestamp day = ts(at("UTC", 2024, 3, 10, 23, 0));  // 01:00 of the 11th in Kyiv
    EXPECT_EQ(TimeOfDayExtensions::toDateTime({7, 5}, day), at("Europe/Kyiv", 2024, 3, 11, 7, 5));
    // Hour 24 is accepted and means midnight at the end of the day, here the start of the 12th.
    EXPECT_EQ(TimeOfDayExtensions::toDateTime({24, 0}, day), at("Europe/Kyiv", 2024, 3, 12));
    // A time the clocks skip moves forward by the gap.
    ScopedAppTimeZone berlin("Europe/Berlin");
    // Berlin's clocks go from 02:00 to 03:00 on this date, so 02:30 does not exist and becomes
    // 03:30.
    const Timestamp changeDay = ts(at("Europe/Berlin", 2024, 3, 31, 12));
    EXPECT_EQ(TimeOfDayExtensions::toDateTime({2, 30}, changeDay), at("Europe/Berlin", 2024, 3, 31, 3, 30));
}

// Expected texts for one language, made from the same afternoon time, so rows differ in language
// rules alone.
struct FriendlyCase {
    const char16_t* language;
    const char16_t* time;          // 17:30
    const char16_t* hourOnly;      // 17:30 without minutes
    const char16_t* shortOnHour;   // 17:00
    const char16_t* shortWithMin;  // 17:30
    const char16_t* dmhm;          // 5 March 2024, 17:30, in another year
};

class FriendlyTexts : public ::testing::TestWithParam<FriendlyCase> {};

TEST_P(FriendlyTexts, FollowTheLanguagesHourForms) {
    const auto& c = GetParam();
    const QString lang = QString::fromUtf16(c.language);
    // A clock in 2026 makes 2024 a past year, which forces the year into the combined text.
    FakeClock clock(at("UTC", 2026, 6, 1, 12));
    const QDateTime t = at("Europe/Berlin", 2024, 3, 5, 17, 30);
    const QDateTime onHour = at("Europe/Berlin", 2024, 3, 5, 17, 0);
    // The first flag removes the space before am/pm and the second keeps the minutes. The time is
    // given in Berlin with no app zone set, so 17:30 also shows that the value's own zone is used.
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyTime(t, true, true, lang), QString::fromUtf16(c.time));
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyTime(t, true, false, lang), QString::fromUtf16(c.hourOnly));
    EXPECT_EQ(TZDateTimeExtensions::toShortFriendlyTime(onHour, lang), QString::fromUtf16(c.shortOnHour));
    EXPECT_EQ(TZDateTimeExtensions::toShortFriendlyTime(t, lang), QString::fromUtf16(c.shortWithMin));
    EXPECT_EQ(TZDateTimeExtensions::formatDateTimeDMHM(t, lang), QString::fromUtf16(c.dmhm));
}

// English drops the minutes on the hour in the short form, while the 24-hour languages keep them
// ("17:00"). Without minutes, German and Japanese add their hour word and Ukrainian and Finnish
// show the bare number. Finnish separates with a dot.
INSTANTIATE_TEST_SUITE_P(
    Languages, FriendlyTexts,
    ::testing::Values(FriendlyCase{u"en", u"5:30pm", u"5pm", u"5\u202FPM", u"5:30\u202FPM", u"5 Mar 2024 | 5:30\u202FPM"},
                      FriendlyCase{u"uk", u"17:30", u"17", u"17:00", u"17:30", u"5 бер. 2024 | 17:30"},
                      FriendlyCase{u"de", u"17:30", u"17 uhr", u"17:00", u"17:30", u"5 März 2024 | 17:30"},
                      FriendlyCase{u"ja", u"17:30", u"17時", u"17:00", u"17:30", u"5 3月 2024 | 17:30"},
                      FriendlyCase{u"fi", u"17.30", u"17", u"17.00", u"17.30", u"5 maalisk. 2024 | 17.30"}));

TEST(FriendlyTextsTest, KeepsTheSpaceBeforeAmPmWhenAsked) {
    const QDateTime t = at("UTC", 2024, 3, 5, 9, 5);
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyTime(t, true, true, u"en"_s), u"9:05am"_s);
    // With the flag off, the narrow space from the language's own format survives, and am is still
    // lower case.
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyTime(t, false, true, u"en"_s), u"9:05" + kNarrowNbsp + u"am");
}

TEST(FriendlyTextsTest, DatesHideTheCurrentYearOfTheDeviceClock) {
    ScopedAppTimeZone kyiv("Europe/Kyiv");
    // 31 Dec 23:30 UTC is already the new year in Kyiv.
    FakeClock clock(at("UTC", 2024, 12, 31, 23, 30));
    // Going by the UTC date, the current year would be 2024 and the results of this line and the
    // next would swap.
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyDate(at("Europe/Kyiv", 2025, 5, 1), true, u"en"_s), u"1 May"_s);
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyDate(at("Europe/Kyiv", 2024, 5, 1), true, u"en"_s), u"1 May 2024"_s);
    // With the flag off, even the current year is printed.
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyDate(at("Europe/Kyiv", 2025, 5, 1), false, u"en"_s), u"1 May 2025"_s);
    EXPECT_EQ(TZDateTimeExtensions::formatDateTimeDDMMMM(at("Europe/Kyiv", 2025, 5, 1), u"de"_s), u"1 Mai"_s);
    EXPECT_EQ(TZDateTimeExtensions::formatDate(at("Europe/Kyiv", 2025, 5, 1, 7, 8, 9), u"en"_s), u"2025-05-01 07:08:09"_s);
    // 00:30 in Kyiv is 21:30 UTC on 30 April, so a conversion to UTC would store the wrong date.
    EXPECT_EQ(TZDateTimeExtensions::toDatabaseDate(at("Europe/Kyiv", 2025, 5, 1, 0, 30)), u"2025-05-01"_s);
    EXPECT_EQ(TZDateTimeExtensions::toDatabaseTime(at("Europe/Kyiv", 2025, 5, 1, 0, 30, 5)), u"00:30:05"_s);
}

TEST(FriendlyTextsTest, TodayYesterdayTomorrow) {
    testing_support::ScopedTexts texts(u"data_time_extensions"_s, {{u"today_day_of_week_plus"_s, u"Today, {}"_s},
                                                                    {u"yesterday_day_of_week_plus"_s, u"Yesterday, {}"_s},
                                                                    {u"tomorrow_day_of_week_plus"_s, u"Tomorrow, {}"_s}});
    ScopedAppTimeZone berlin("Europe/Berlin");
    FakeClock clock(at("Europe/Berlin", 2025, 5, 10, 12));
    // The flag set to true here allows the relative day words; the later call with false gets "11
    // May" for the same day that reads "Tomorrow" here.
    const auto friendly = [](const QDateTime& t) { return TZDateTimeExtensions::toFriendlyDateTime(t, true, u"en"_s); };
    EXPECT_EQ(friendly(at("Europe/Berlin", 2025, 5, 11, 17, 30)), u"Tomorrow, 5:30pm"_s);
    EXPECT_EQ(friendly(at("Europe/Berlin", 2025, 5, 10, 8, 0)), u"Today, 8:00am"_s);
    EXPECT_EQ(friendly(at("Europe/Berlin", 2025, 5, 9, 23, 59)), u"Yesterday, 11:59pm"_s);
    // Two days ahead there is no relative word, so the date is used, without the year because it
    // is the current one.
    EXPECT_EQ(friendly(at("Europe/Berlin", 2025, 5, 12, 17, 30)), u"12 May 5:30pm"_s);
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyDateTime(at("Europe/Berlin", 2025, 5, 11, 17, 30), false, u"en"_s),
              u"11 May 5:30pm"_s);
    EXPECT_EQ(TZDateTimeExtensions::toFriendlyTimeDate(at("Europe/Berlin", 2024, 5, 11, 17, 30), u"en"_s),
              u"5:30pm 11 May 2024"_s);

    // Against a given reference, not the clock.
    const QDateTime ref = at("Europe/Berlin", 2025, 1, 1, 10);
    // Yesterday is recognised across the year boundary, and since the date lies in another year
    // than the reference, 2024 is printed too.
    EXPECT_EQ(TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(at("Europe/Berlin", 2024, 12, 31, 9), ref, u"en"_s),
              u"Yesterday, Tue, 31 Dec 2024"_s);
    EXPECT_EQ(TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(at("Europe/Berlin", 2025, 1, 3), ref, u"en"_s),
              u"Fri, 3 Jan"_s);
    EXPECT_EQ(TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(at("Europe/Berlin", 2025, 1, 3), ref, u"uk"_s),
              u"пт, 3 січ."_s);
}

TEST(FriendlyTextsTest, FriendlyTimeOfDayInTheAppZone) {
    ScopedAppTimeZone kyiv("Europe/Kyiv");
    const Timestamp day = ts(at("UTC", 2024, 3, 10, 12));
    // 61,200 s is 17 hours. 86,400 s reaches the next midnight and prints as 12:00am instead of
    // failing.
    EXPECT_EQ(IntExtensions::toFriendlyTimeOfDay(61'200, day), u"5:00pm"_s);
    EXPECT_EQ(IntExtensions::toFriendlyTimeOfDay(86'400, day), u"12:00am"_s);
}

TEST(DateFormatCache, SameFormatterPerLanguageAndPattern) {
    const auto a = getDateFormat(u"d MMM"_s, u"en"_s);
    // Compares addresses, not contents: a repeated request has to return the same object, and a
    // change of language alone a different one.
    EXPECT_EQ(a.get(), getDateFormat(u"d MMM"_s, u"en"_s).get());
    EXPECT_NE(a.get(), getDateFormat(u"d MMM"_s, u"de"_s).get());
    EXPECT_TRUE(DateFormat::usesAmPm(u"en"_s));
    EXPECT_FALSE(DateFormat::usesAmPm(u"ja"_s));
}
