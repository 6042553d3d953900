/*
 * Pins down how lengths of time become text: seconds in four display forms, timezone offsets,
 * times of day, fixed English durations and decimal rounding. The fixture loads bracketed unit
 * words for the localised forms, and one table runs each value through all four. Tests outside the
 * fixture use functions whose output needs no loaded words. Boundaries matter most here: zero,
 * negative values, and the points where a larger unit takes over.
 */
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/duration_extensions.h"
#include "app/extensions/int_extensions.h"
#include "tests/app/support/scoped_texts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Unit words in brackets, so a test shows which key each unit came from.
class DurationFormat : public ::testing::Test {
protected:
    testing_support::ScopedTexts units{u"data_time_extensions"_s,
                                       {{u"h"_s, u"[h]"_s},
                                        {u"m"_s, u"[m]"_s},
                                        {u"hour"_s, u"[hour]"_s},
                                        {u"hours"_s, u"[hours]"_s},
                                        {u"min"_s, u"[min]"_s},
                                        {u"sec"_s, u"[sec]"_s},
                                        {u"day"_s, u"[day]"_s},
                                        {u"days"_s, u"[days]"_s},
                                        {u"month"_s, u"[month]"_s},
                                        {u"months"_s, u"[months]"_s},
                                        {u"year"_s, u"[year]"_s},
                                        {u"years"_s, u"[years]"_s}}};
};

// One length of time and its text in each of four forms. A minus sign appears once, in front, and
// applies to the whole text: -3,900 gives "-1[h] 5[m]".
struct SecondsCase {
    qint64 seconds;
    // Hours are the largest unit here, so a day reads "24 [hours]". Hours with minutes use the
    // short words, a single unit the long ones.
    const char16_t* hm;
    // Same as above below one day; from there on just the largest unit remains, so 25 hours read
    // "1 [day]".
    const char16_t* hrsMin;
    // Adds the next smaller unit if it is not zero. 150 days and one hour give just "5 [months]",
    // because the unit after months is days, and those are zero.
    const char16_t* pairs;
    // Hours do not wrap at 24, and leftover seconds are cut, so 59 gives "00:00".
    const char16_t* hhmm;
};

constexpr qint64 kDay = 86'400;

// Zero is a dash (U+2014), and seconds vanish from one minute on: 119 is "1 [min]". A month is 30
// days and a year 365, so 364 days are 12 months and 4 days, while 365 become a year. That also
// allows "1 [year] 12 [months]": 729 days leave 364 after the year, and 364 / 30 is 12.
const SecondsCase kSecondsCases[] = {
    {0, u"\u2014", u"\u2014", u"\u2014", u"00:00"},
    {59, u"59 [sec]", u"59 [sec]", u"59 [sec]", u"00:00"},
    {119, u"1 [min]", u"1 [min]", u"1 [min]", u"00:01"},
    {3'599, u"59 [min]", u"59 [min]", u"59 [min]", u"00:59"},
    {3'600, u"1 [hour]", u"1 [hour]", u"1 [hour]", u"01:00"},
    {3'659, u"1 [hour]", u"1 [hour]", u"1 [hour]", u"01:00"},
    {3'660, u"1[h] 1[m]", u"1[h] 1[m]", u"1[h] 1[m]", u"01:01"},
    {3'900, u"1[h] 5[m]", u"1[h] 5[m]", u"1[h] 5[m]", u"01:05"},
    {-3'900, u"-1[h] 5[m]", u"-1[h] 5[m]", u"-1[h] 5[m]", u"-01:05"},
    {-60, u"-1 [min]", u"-1 [min]", u"-1 [min]", u"-00:01"},
    {7'200, u"2 [hours]", u"2 [hours]", u"2 [hours]", u"02:00"},
    {kDay, u"24 [hours]", u"1 [day]", u"1 [day]", u"24:00"},
    {90'000, u"25 [hours]", u"1 [day]", u"1 [day] 1 [hour]", u"25:00"},
    {90'060, u"25[h] 1[m]", u"1 [day]", u"1 [day] 1 [hour]", u"25:01"},
    {2 * kDay + 7'200, u"50 [hours]", u"2 [days]", u"2 [days] 2 [hours]", u"50:00"},
    {360'000, u"100 [hours]", u"4 [days]", u"4 [days] 4 [hours]", u"100:00"},
    {12'963'600, u"3601 [hours]", u"5 [months]", u"5 [months]", u"3601:00"},
    {360 * kDay, u"8640 [hours]", u"12 [months]", u"12 [months]", u"8640:00"},
    {364 * kDay, u"8736 [hours]", u"12 [months]", u"12 [months] 4 [days]", u"8736:00"},
    {365 * kDay, u"8760 [hours]", u"1 [year]", u"1 [year]", u"8760:00"},
    {400 * kDay, u"9600 [hours]", u"1 [year]", u"1 [year] 1 [month]", u"9600:00"},
    {729 * kDay, u"17496 [hours]", u"1 [year]", u"1 [year] 12 [months]", u"17496:00"},
    {-400 * kDay, u"-9600 [hours]", u"-1 [year]", u"-1 [year] 1 [month]", u"-9600:00"},
};

}  // namespace

TEST_F(DurationFormat, SecondsInEveryForm) {
    for (const auto& c : kSecondsCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(IntExtensions::formatSecondsToHm(c.seconds), QString::fromUtf16(c.hm));
        EXPECT_EQ(IntExtensions::formatSecondsToHrsMin(c.seconds), QString::fromUtf16(c.hrsMin));
        EXPECT_EQ(IntExtensions::formatSecondsToTimePairs(c.seconds), QString::fromUtf16(c.pairs));
        EXPECT_EQ(IntExtensions::formatSeconds_HHmm(c.seconds), QString::fromUtf16(c.hhmm));
    }
}

TEST_F(DurationFormat, MissingUnitWordsShowTheirAddress) {
    // The word is taken out of both tables, as a copy left in either could still be found. The
    // text then shows the full key in its place.
    LocalisationTables::defaultLocalisations().remove(u"data_time_extensions::sec"_s);
    LocalisationTables::selectedLocalisations().remove(u"data_time_extensions::sec"_s);
    EXPECT_EQ(IntExtensions::formatSecondsToHm(5), u"5 data_time_extensions::sec"_s);
}

// Hours are not padded, minutes have two digits: 19,800,000 ms is 5.5 hours, "+5:30". The sign
// comes from the raw value, not from the hours, which are 0 for -1,800,000; even -1 ms keeps its
// minus.
TEST(DurationFormatPlain, TimezoneOffsets) {
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(19'800'000), u"+5:30"_s);
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(-12'600'000), u"-3:30"_s);
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(0), u"+0:00"_s);
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(3'600'000), u"+1:00"_s);
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(-1'800'000), u"-0:30"_s);
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(-1), u"-0:00"_s);
    EXPECT_EQ(IntExtensions::millisToTimezoneFormat(50'400'000), u"+14:00"_s);
}

TEST(DurationFormatPlain, TimesOfDay) {
    // A full day stays 24:00 instead of wrapping to 0:00, so an end of day differs from a start.
    EXPECT_EQ(IntExtensions::secondsToTimeOfDay(86'400), (TimeOfDay{24, 0}));
    // 32,759 s is 9 h 5 min 59 s; the seconds are cut, not rounded up.
    EXPECT_EQ(IntExtensions::secondsToTimeOfDay(32'759), (TimeOfDay{9, 5}));
    EXPECT_EQ(IntExtensions::secondsToTimeOfDay(0), (TimeOfDay{0, 0}));
    EXPECT_EQ(TimeOfDayExtensions::formatWithSeconds({7, 5}), u"07:05:00"_s);
    EXPECT_EQ(TimeOfDayExtensions::formatWithSeconds({23, 59}), u"23:59:00"_s);
    EXPECT_EQ(TimeOfDayExtensions::formatWithSeconds(IntExtensions::secondsToTimeOfDay(86'400)), u"24:00:00"_s);
}

// Picks the largest unit that fits and cuts the rest, so 90 minutes are "1 hours"; the unit word
// does not change for one. Less than a whole second, zero and negative lengths all give "-".
TEST(DurationFormatPlain, FriendlyDurationsInFixedEnglish) {
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(24h), u"1 days"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(90min), u"1 hours"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(61s), u"1 minutes"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(59s), u"59 seconds"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(900ms), u"-"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(0s), u"-"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(-3h), u"-"_s);
    EXPECT_EQ(DurationExtensions::toFriendlyFormat(-50h), u"-"_s);
}

TEST(DurationFormatPlain, ToPrecisionRoundsHalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(DoubleExtensions::toPrecision(2.346, 2), 2.35);
    EXPECT_DOUBLE_EQ(DoubleExtensions::toPrecision(2.5, 0), 3.0);
    EXPECT_DOUBLE_EQ(DoubleExtensions::toPrecision(-2.5, 0), -3.0);
    // A negative precision rounds to the left of the decimal point, here to hundreds.
    EXPECT_DOUBLE_EQ(DoubleExtensions::toPrecision(1234.0, -2), 1200.0);
    // The double nearest 0.15 lies slightly below it, yet the result must be 0.2; multiplied by 10
    // it becomes exactly 1.5, a half that rounds up.
    EXPECT_DOUBLE_EQ(DoubleExtensions::toPrecision(0.15, 1), 0.2);
}
