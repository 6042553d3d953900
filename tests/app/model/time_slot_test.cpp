/*
 * Checks daily time ranges and the per-weekday limits that go with them. Slots are built through
 * one helper, so a case varies little more than its times and weekdays. Records go out through
 * forRequest or toJson, which hold the same entries in different key orders, and come back through
 * fromJson, which throws RecordFormatError for input it can't read. The clock arithmetic works in
 * seconds of the day, where an end at midnight needs separate handling.
 */
#include "app/model/allowances.h"
#include "app/model/record_fields.h"
#include "app/model/time_slot.h"
#include "app/utils/loc_key.h"
#include "tests/support/test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Monday comes first, and the order matters: the Allowances test compares this list with the keys
// of the stored map, position by position.
const QStringList kAllDays{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};

// The weekday defaults to Monday, so two slots share a day unless a case passes its own list.
TimeSlot slot(const QString& start, const QString& end, QStringList days = {u"mon"_s}) {
    return TimeSlot(std::move(days), start, end, u"s"_s);
}

TEST(TimeSlot, CountsAMidnightEndAsTheEndOfTheDay) {
    const TimeSlot late = slot(u"22:00:00"_s, u"00:00:00"_s);
    // Midnight reads as second 0, but the time left is counted from 86400: at second 86000, 400
    // remain. Counting from 0 would make a late slot look finished before it began.
    EXPECT_EQ(late.endTimeInSeconds(), 0);
    EXPECT_EQ(late.endTimeInSecondsWithMidnight(), 86400);
    EXPECT_EQ(late.remainTimeTillEndInSeconds(86000), 400);
    // 22:00:00 is second 79200. At 79300 the start has passed and the result stops at 0 instead of
    // going to -100; at 79000 there are 200 left.
    EXPECT_EQ(late.remainTimeTillStartInSeconds(79300), 0);
    EXPECT_EQ(late.remainTimeTillStartInSeconds(79000), 200);
    EXPECT_EQ(slot(u"06:00:00"_s, u"10:00:00"_s).remainTimeTillEndInSeconds(40000), 0);
    // Both ends must be midnight for a whole day; a midnight end alone is not enough.
    EXPECT_TRUE(slot(u"00:00:00"_s, u"00:00:00"_s).isAllDay());
    EXPECT_FALSE(late.isAllDay());
}

struct OverlapCase {
    const char* label;
    TimeSlot a;
    TimeSlot b;
    bool overlaps;
};

class TimeSlotOverlap : public testing::TestWithParam<OverlapCase> {};

TEST_P(TimeSlotOverlap, IsInclusiveOnASharedWeekday) {
    EXPECT_EQ(GetParam().a.isOverlap(GetParam().b), GetParam().overlaps) << GetParam().label;
}

// Slots that merely touch at 10:00 count as overlapping. The late slot ends at 86400 and the early
// one starts at 0, so they don't meet although both are written with 00:00:00. Identical hours on
// Monday and Tuesday don't overlap either.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSlotOverlap,
    testing::Values(OverlapCase{"touching", slot(u"06:00:00"_s, u"10:00:00"_s), slot(u"10:00:00"_s, u"12:00:00"_s), true},
                    OverlapCase{"apart", slot(u"06:00:00"_s, u"09:00:00"_s), slot(u"10:00:00"_s, u"12:00:00"_s), false},
                    OverlapCase{"all day", slot(u"00:00:00"_s, u"00:00:00"_s), slot(u"13:00:00"_s, u"14:00:00"_s), true},
                    OverlapCase{"late and early", slot(u"22:00:00"_s, u"00:00:00"_s),
                                slot(u"00:00:00"_s, u"06:00:00"_s), false},
                    OverlapCase{"other weekday", slot(u"06:00:00"_s, u"10:00:00"_s),
                                slot(u"06:00:00"_s, u"10:00:00"_s, {u"tue"_s}), false}));

TEST(TimeSlot, WritesItsTwoKeyOrdersAndReadsBack) {
    const TimeSlot original(kAllDays, u"06:00:00"_s, u"22:00:00"_s, u"default"_s);
    // Comparing key lists checks the order as well as the content, so a reordered field fails here
    // even if its value is right.
    EXPECT_EQ(original.forRequest().keys(), (QList<QString>{u"days"_s, u"endTime"_s, u"name"_s, u"startTime"_s}));
    EXPECT_EQ(original.toJson().keys(), (QList<QString>{u"endTime"_s, u"startTime"_s, u"name"_s, u"days"_s}));
    EXPECT_EQ(TimeSlot::fromJson(original.forRequest()), original);
    EXPECT_EQ(original.copyWith({.name = u"x"_s}).name, u"x"_s);
    EXPECT_EQ(original.toString(),
              u"TimeSlot{days: [mon, tue, wed, thu, fri, sat, sun], endTime: 22:00:00, name: default, startTime: 06:00:00}"_s);
}

TEST(TimeSlot, RefusesMissingKeysAndUnreadableTimes) {
    const ValueMap good{{u"days"_s, ValueList{u"mon"_s}}, {u"endTime"_s, u"10:00:00"_s}, {u"name"_s, u""_s},
                        {u"startTime"_s, u"08:00:00"_s}};
    // In turn: a time without seconds, a time that isn't numeric, a weekday that isn't text, and a
    // null name.
    for (const auto& [key, value] : {std::pair{u"startTime"_s, Value(u"08:00"_s)}, std::pair{u"endTime"_s, Value(u"a:b:c"_s)},
                                     std::pair{u"days"_s, Value(ValueList{1})}, std::pair{u"name"_s, Value()}}) {
        // A fresh copy per case, so one bad entry can't cause the next case's failure.
        ValueMap broken = good;
        broken.insert(key, value);
        EXPECT_THROW(TimeSlot::fromJson(broken), RecordFormatError) << key.toStdString();
    }
    // 1 * 3600 + 2 * 60 + 3 = 3723; the fourth part is ignored.
    EXPECT_EQ(TimeSlot::secondsOf(u"01:02:03:99"), 3723);
    // Hours too large for the seconds to fit in 64 bits are unreadable, not wrapped around.
    EXPECT_EQ(TimeSlot::secondsOf(u"9223372036854775807:00:00"), std::nullopt);
    EXPECT_EQ(TimeSlot::secondsOf(u"-9223372036854775807:00:00"), std::nullopt);
    ValueMap huge = good;
    // This is the smallest hour count whose seconds overflow: times 3600 it gives
    // 9223372036854777600, just above the 64-bit limit of 9223372036854775807.
    huge.insert(u"endTime"_s, u"2562047788015216:00:00"_s);
    EXPECT_THROW(TimeSlot::fromJson(huge), RecordFormatError);
}

TEST(TimeSlot, PlacesItsTimesOnTheDayInTheAppZone) {
    const TimeSlot evening = slot(u"18:30:59"_s, u"00:00:00"_s);
    const platform::Timestamp day{1'709'546'400, 0};  // 4 March 2024, 10:00 UTC
    // Seconds are dropped when a time is placed on a date, so 18:30:59 becomes 18:30:00.
    const QDateTime start = evening.startDateTime(day);
    EXPECT_EQ(start.time(), QTime(18, 30));
    EXPECT_EQ(start.date(), QDate(2024, 3, 4));
    EXPECT_EQ(evening.endDateTime(day).time(), QTime(0, 0));
    // A midnight end is placed at 00:00 of the same date, not the next one, so here it comes
    // before the start.
    EXPECT_EQ(evening.endDateTime(day).date(), QDate(2024, 3, 4));
    EXPECT_TRUE(evening.toFriendlyString(day).contains(u" — "_s));
    EXPECT_EQ(slot(u"00:00:00"_s, u"00:00:00"_s).toFriendlyString(day), LocKey(u"time_slot_dialog"_s, u"available_24_hours"_s).text());
}

TEST(Day, ReadsDefaultsAndWholeSeconds) {
    // An empty map gives no limit value, a maximum of a full day in seconds, and no warning value.
    EXPECT_EQ(Day::fromJson({}), Day(0, 86400, 0));
    EXPECT_EQ(Day::fromJson({{u"limitSeconds"_s, 3600}}), Day(3600, 86400, 0));
    // A whole number kept as a double by another client reads as its value.
    EXPECT_EQ(Day::fromJson({{u"limitSeconds"_s, 3600.0}}), Day(3600, 86400, 0));
    // A fraction is refused rather than rounded, and digits held as text are refused too.
    EXPECT_THROW(Day::fromJson({{u"maxSeconds"_s, 3600.5}}), RecordFormatError);
    EXPECT_THROW(Day::fromJson({{u"maxSeconds"_s, u"3600"_s}}), RecordFormatError);
    EXPECT_EQ(Day(1, 2, 3).toString(), u"Day{limitSeconds: 1, maxSeconds: 2, warningSeconds: 3}"_s);
}

TEST(Allowances, KeepTheSameEntriesInBothKeyOrders) {
    // The 21 numbers all differ, so a swapped weekday or field shows up in the comparisons.
    const Allowances allowances(Day(1, 2, 3), Day(4, 5, 6), Day(7, 8, 9), Day(10, 11, 12), Day(13, 14, 15),
                                Day(16, 17, 18), Day(19, 20, 21));
    const ValueMap stored = allowances.forRequest();
    const ValueMap json = allowances.toJson();
    EXPECT_EQ(stored.keys(), kAllDays);
    EXPECT_EQ(json.keys(), (QList<QString>{u"fri"_s, u"mon"_s, u"sat"_s, u"sun"_s, u"thu"_s, u"tue"_s, u"wed"_s}));
    // The maps are equal although their key orders differ, which is why the orders are checked
    // separately above.
    EXPECT_EQ(stored, json);
    EXPECT_EQ(Allowances::fromJson(json), allowances);
    // One absent weekday makes the whole record unreadable; no default stands in for it.
    ValueMap missingDay = stored;
    missingDay.remove(u"sun");
    EXPECT_THROW(Allowances::fromJson(missingDay), RecordFormatError);

    // Saturday 2 March 2024, late in Tokyo, is still Saturday there.
    const QDateTime saturday(QDate(2024, 3, 2), QTime(23, 30), QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(allowances.get(saturday), Day(16, 17, 18));
    EXPECT_EQ(allowances.copyWith({.sat = Day(0, 0, 0)}).sat, Day(0, 0, 0));
}

}  // namespace
