/*
 * Exercises a date filter that keeps two sets of values: a temporary selection being edited and
 * the committed one. updateSelection fills the temporary bounds from a choice and a given time,
 * the setters replace single bounds, and onSaveFilter copies the result to the committed side,
 * which the label is built from. The fixture fixes zone, clock and texts, so day boundaries and
 * the hidden current year are predictable. Change signals and the independence of copies are
 * checked as well.
 */
#include "app/extensions/custom_date_range.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/fake_clock.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using testing_support::ScopedAppTimeZone;

namespace {

QDateTime kyiv(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone("Europe/Kyiv"));
}
Timestamp rangeStamp(const QDateTime& t) { return Timestamp::fromMillisecondsSinceEpoch(t.toMSecsSinceEpoch()); }

class CustomDateRangeTest : public ::testing::Test {
protected:
    // The zone override is the first member, so it is in place before the clock and texts are
    // built and is removed after them.
    ScopedAppTimeZone zone{"Europe/Kyiv"};
    testing_support::FakeClock clock{kyiv(2025, 3, 10, 15)};
    testing_support::ScopedTexts texts{u"date_selection_type"_s,
                                       {{u"any_time"_s, u"Any time"_s},
                                        {u"today"_s, u"Today"_s},
                                        {u"last_7_days"_s, u"Last 7 days"_s},
                                        {u"on"_s, u"On"_s},
                                        {u"before"_s, u"Before"_s},
                                        {u"after"_s, u"After"_s},
                                        {u"date_range"_s, u"Date range"_s}}};
    // The same instant as the fake clock: updateSelection takes its time as an argument, while the
    // label function takes none.
    const Timestamp now = rangeStamp(kyiv(2025, 3, 10, 15));
};

// Expected temporary bounds after a choice; an empty optional means that the choice leaves that
// side unset.
struct BoundsCase {
    DateSelectionType choice;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

}  // namespace

TEST_F(CustomDateRangeTest, NewStoreIsAnyTime) {
    CustomDateRange range;
    EXPECT_EQ(range.selectionType(), DateSelectionType::any_time);
    EXPECT_EQ(range.tempSelectionType(), DateSelectionType::any_time);
    EXPECT_FALSE(range.startDate() || range.endDate() || range.tempStartDate() || range.tempEndDate());
    // "Any time" needs no dates, so a store without bounds already counts as valid.
    EXPECT_TRUE(range.isTempSelectionValid());
    EXPECT_EQ(range.stringValueNew(), u"Any time"_s);
}

TEST_F(CustomDateRangeTest, BoundsOfEachChoice) {
    // Today ends at its last millisecond, while the other past ranges end at a midnight that is
    // itself outside the range. "Last 7 days" runs from 3 March to 11 March 00:00: seven days back
    // plus today. Month choices step by calendar month, so three months before 10 March is 10
    // December. "Before" and "after" preset just the far side, the epoch or 73,000 days ahead, and
    // leave the other to the user.
    const std::vector<BoundsCase> cases{
        {DateSelectionType::today, kyiv(2025, 3, 10), kyiv(2025, 3, 10, 23, 59, 59, 999)},
        {DateSelectionType::yesterday, kyiv(2025, 3, 9), kyiv(2025, 3, 10)},
        {DateSelectionType::last_7_days, kyiv(2025, 3, 3), kyiv(2025, 3, 11)},
        {DateSelectionType::last_30_days, kyiv(2025, 2, 8), kyiv(2025, 3, 11)},
        {DateSelectionType::last_3_months, kyiv(2024, 12, 10), kyiv(2025, 3, 11)},
        {DateSelectionType::last_12_months, kyiv(2024, 3, 10), kyiv(2025, 3, 11)},
        {DateSelectionType::before, QDateTime::fromMSecsSinceEpoch(0), std::nullopt},
        {DateSelectionType::after, std::nullopt, kyiv(2025, 3, 10).addDays(73'000)},
        {DateSelectionType::on, std::nullopt, std::nullopt},
        {DateSelectionType::date_range, std::nullopt, std::nullopt},
        {DateSelectionType::any_time, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.choice).toStdString());
        // A new store for each choice keeps bounds of the previous case from leaking into the
        // next.
        CustomDateRange range;
        range.updateSelection(c.choice, now);
        EXPECT_EQ(range.tempSelectionType(), c.choice);
        EXPECT_EQ(range.tempStartDate(), c.start ? std::optional(rangeStamp(*c.start)) : std::nullopt);
        EXPECT_EQ(range.tempEndDate(), c.end ? std::optional(rangeStamp(*c.end)) : std::nullopt);
        // Nothing committed yet.
        EXPECT_EQ(range.selectionType(), DateSelectionType::any_time);
        EXPECT_FALSE(range.startDate() || range.endDate());
    }
}

// The factory commits at once, so its label is ready without onSaveFilter.
TEST_F(CustomDateRangeTest, FromSelectionTypeCommits) {
    const auto range = CustomDateRange::fromSelectionType(DateSelectionType::today, now);
    EXPECT_EQ(range->selectionType(), DateSelectionType::today);
    EXPECT_EQ(range->startDate(), rangeStamp(kyiv(2025, 3, 10)));
    EXPECT_EQ(range->endDate(), rangeStamp(kyiv(2025, 3, 10, 23, 59, 59, 999)));
    EXPECT_EQ(range->stringValueNew(), u"Today"_s);
}

TEST_F(CustomDateRangeTest, PickedDaysAndLabels) {
    CustomDateRange range;
    range.updateSelection(DateSelectionType::before, now);
    // The preset start alone is not enough: "before" stays invalid until an end is set.
    EXPECT_FALSE(range.isTempSelectionValid());
    // The end bound is the midnight after the picked day, so the label has to step back one day
    // from it.
    range.setTempEndDate(rangeStamp(kyiv(2025, 5, 6)));  // 5 May picked
    EXPECT_TRUE(range.isTempSelectionValid());
    EXPECT_EQ(range.stringValueNew(), u"Any time"_s);  // not applied yet
    range.onSaveFilter();
    EXPECT_EQ(range.stringValueNew(), u"Before 5 May"_s);

    range.updateSelection(DateSelectionType::date_range, now);
    range.setTempStartDate(rangeStamp(kyiv(2025, 5, 1)));
    // With the end at 4 May 00:00, the last day included, and shown, is 3 May.
    range.setTempEndDate(rangeStamp(kyiv(2025, 5, 4)));
    range.onSaveFilter();
    EXPECT_EQ(range.stringValueNew(), u"1 May-3 May"_s);

    range.updateSelection(DateSelectionType::on, now);
    // The clock stands in 2025, so a day in 2024 is labelled with its year; the labels above leave
    // it out.
    range.setTempStartDate(rangeStamp(kyiv(2024, 5, 1)));
    range.setTempEndDate(rangeStamp(kyiv(2024, 5, 2)));
    range.onSaveFilter();
    EXPECT_EQ(range.stringValueNew(), u"1 May 2024"_s);

    range.updateSelection(DateSelectionType::after, now);
    // A start bound is the picked day itself, so "after" prints it unshifted.
    range.setTempStartDate(rangeStamp(kyiv(2025, 6, 1)));
    range.onSaveFilter();
    EXPECT_EQ(range.stringValueNew(), u"After 1 Jun"_s);
    // The title adds dots to the loaded text "On", whereas the saved label above shows the bare
    // day.
    EXPECT_EQ(DateSelectionTypeExt::title(DateSelectionType::on), u"On..."_s);
}

// The spies count signals per property. The extra observer reads the start date while the type
// signal is being delivered, which proves that both were written before anyone was told.
TEST_F(CustomDateRangeTest, ObserversHearEachChangedValueOnceAfterTheAction) {
    CustomDateRange range;
    QSignalSpy temp(&range, &CustomDateRange::tempSelectionTypeChanged);
    QSignalSpy tempStart(&range, &CustomDateRange::tempStartDateChanged);
    QSignalSpy committed(&range, &CustomDateRange::selectionTypeChanged);
    int startSeenDuringNotification = 0;
    QObject::connect(&range, &CustomDateRange::tempSelectionTypeChanged, [&] {
        // Every write of the action is visible when the first observer runs.
        if (range.tempStartDate()) ++startSeenDuringNotification;
    });
    range.updateSelection(DateSelectionType::today, now);
    EXPECT_EQ(temp.count(), 1);
    EXPECT_EQ(tempStart.count(), 1);
    EXPECT_EQ(committed.count(), 0);
    EXPECT_EQ(startSeenDuringNotification, 1);

    // With the same choice and the same time, the computed bounds are equal too, so nothing is
    // announced again.
    range.updateSelection(DateSelectionType::today, now);  // the same kind again
    EXPECT_EQ(temp.count(), 1);
    EXPECT_EQ(tempStart.count(), 1);
    range.onSaveFilter();
    EXPECT_EQ(committed.count(), 1);
}

// Changing and saving the copy must leave the source at "yesterday", so the two may not share
// state.
TEST_F(CustomDateRangeTest, CopiesAreIndependent) {
    const auto range = CustomDateRange::fromSelectionType(DateSelectionType::yesterday, now);
    const auto copy = range->copyWith();
    copy->updateSelection(DateSelectionType::today, now);
    copy->onSaveFilter();
    EXPECT_EQ(range->selectionType(), DateSelectionType::yesterday);
    EXPECT_EQ(copy->selectionType(), DateSelectionType::today);
    EXPECT_EQ(CustomDateRange().toString(),
              u"startDate: null,\nendDate: null,\ntempStartDate: null,\ntempEndDate: null,\n"
              u"tempSelectionType: DateSelectionType.any_time,\nselectionType: DateSelectionType.any_time"_s);
}
