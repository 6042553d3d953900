/*
 * Taps days on the calendar and checks the bounds it writes into a shared date range. The widget
 * holds no result of its own: make() prepares the range for a choice, the calendar writes its
 * temporary start and end, and the tests read them back from the range or from the two text
 * fields. Bounds are midnights in the app's time zone, and the end is the midnight after the last
 * day included, so the fields show one day less than the stored end. Some tests tap through
 * onDayTapped(), while the gesture tests send real mouse and key events to the grid.
 */
#include "app/widget/calendar/calendar_widget.h"

#include "app/extensions/custom_date_range.h"
#include "app/utils/app_time_zone.h"
#include "tests/support/screen_test.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reduces a bound to milliseconds so that two optional bounds compare by value; an unset bound
// stays unset.
std::optional<qint64> calendarTestMs(const std::optional<platform::Timestamp>& t) {
    return t ? std::optional(t->millisecondsSinceEpoch()) : std::nullopt;
}

// Midnight is taken in the app's zone, so the zone must be set before this is called.
qint64 calendarTestMidnight(QDate day) { return AppTimeZone::at(day, QTime(0, 0)).toMSecsSinceEpoch(); }

// Today is 1 March 2024 (the fixture's clock).
class CalendarWidgetTest : public testing_support::ScreenTest {
protected:
    CalendarWidget* make(DateSelectionType choice) {
        // The choice is applied before the widget is built, so the calendar starts from the bounds
        // that belong to it.
        range.updateSelection(choice, platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()));
        auto* calendar = new CalendarWidget(range, {[this] { return now(); }, QLocale::c()});
        show(calendar);
        return calendar;
    }
    // The cast is unchecked, so the id must belong to a line edit.
    QString text(const QString& tid) { return static_cast<QLineEdit&>(get(tid)).text(); }

    // The calendar works on this very object, which is how the tests see its writes.
    CustomDateRange range;
};

struct CalendarTapCase {
    const char* name;
    DateSelectionType choice;
    std::vector<QDate> taps;
    std::optional<QDate> start;  // the day whose midnight starts the range
    std::optional<QDate> end;    // the day whose midnight ends it
    bool keepsStart = false;     // the start the choice had stays
    bool keepsEnd = false;
};

class CalendarTapTest : public CalendarWidgetTest, public ::testing::WithParamInterface<CalendarTapCase> {};

TEST_P(CalendarTapTest, WritesTheBoundsAsAppZoneMidnights) {
    // A family far from the computer's own zone: the days are the family's.
    AppTimeZone::set(QTimeZone("Pacific/Auckland"));
    CalendarWidget* calendar = make(GetParam().choice);
    // Read after make() and before the first tap, since choosing a type may already have set a
    // bound that the taps must leave alone.
    const auto startBefore = calendarTestMs(range.tempStartDate());
    const auto endBefore = calendarTestMs(range.tempEndDate());
    for (QDate day : GetParam().taps) calendar->onDayTapped(day);
    const auto start = calendarTestMs(range.tempStartDate());
    const auto end = calendarTestMs(range.tempEndDate());
    if (GetParam().keepsStart)
        EXPECT_EQ(start, startBefore);
    else
        EXPECT_EQ(start, GetParam().start ? std::optional(calendarTestMidnight(*GetParam().start)) : std::nullopt);
    if (GetParam().keepsEnd)
        EXPECT_EQ(end, endBefore);
    else
        EXPECT_EQ(end, GetParam().end ? std::optional(calendarTestMidnight(*GetParam().end)) : std::nullopt);
}

// An end is the midnight after the last day: one tap on 4 February with "on" gives 4 to 5
// February. For a range the order of the taps does not matter, so 4 then 10 and 10 then 4 both
// give 4 to 11 February. A second tap on the same day does not finish the range, so it has no end
// yet.
INSTANTIATE_TEST_SUITE_P(
    Taps, CalendarTapTest,
    ::testing::Values(
        CalendarTapCase{"BeforeEndsAtTheNextMidnight",
                        DateSelectionType::before,
                        {QDate(2024, 2, 20)},
                        {},
                        QDate(2024, 2, 21),
                        true,
                        false},
        CalendarTapCase{"OnIsOneDay", DateSelectionType::on, {QDate(2024, 2, 4)}, QDate(2024, 2, 4), QDate(2024, 2, 5)},
        CalendarTapCase{
            "AfterStartsThatDay", DateSelectionType::after, {QDate(2024, 2, 4)}, QDate(2024, 2, 4), {}, false, true},
        CalendarTapCase{"RangeFirstTapOnly", DateSelectionType::date_range, {QDate(2024, 2, 4)}, QDate(2024, 2, 4), {}},
        CalendarTapCase{"RangeLaterSecondTap",
                        DateSelectionType::date_range,
                        {QDate(2024, 2, 4), QDate(2024, 2, 10)},
                        QDate(2024, 2, 4),
                        QDate(2024, 2, 11)},
        CalendarTapCase{"RangeEarlierSecondTap",
                        DateSelectionType::date_range,
                        {QDate(2024, 2, 10), QDate(2024, 2, 4)},
                        QDate(2024, 2, 4),
                        QDate(2024, 2, 11)},
        CalendarTapCase{"RangeSameDayTwice",
                        DateSelectionType::date_range,
                        {QDate(2024, 2, 4), QDate(2024, 2, 4)},
                        QDate(2024, 2, 4),
                        {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarWidgetTest, ADayOnTheNightTheClocksGoForwardHasTwentyThreeHours) {
    AppTimeZone::set(QTimeZone("Europe/Berlin"));
    CalendarWidget* calendar = make(DateSelectionType::on);
    calendar->onDayTapped(QDate(2024, 3, 31));
    ASSERT_TRUE(range.tempStartDate() && range.tempEndDate());
    // On this night the clocks jump from 02:00 to 03:00, so the two midnights are 23 hours apart.
    // An end made by adding 24 hours to the start would miss the next midnight by one hour.
    EXPECT_EQ(range.tempEndDate()->millisecondsSinceEpoch() - range.tempStartDate()->millisecondsSinceEpoch(),
              23 * 3'600'000);
}

TEST_F(CalendarWidgetTest, BeforeShowsAndMarksTheLastDayIncludedAndOpensOnTheEndsMonth) {
    range.setTempSelectionType(DateSelectionType::before);
    // The stored end is 1 April at midnight, so the last day included is 31 March. The field shows
    // that day, yet the page opens on April, the month of the end itself.
    range.setTempEndDate(platform::Timestamp::fromMillisecondsSinceEpoch(calendarTestMidnight(QDate(2024, 4, 1))));
    auto* calendar = new CalendarWidget(range, {[this] { return now(); }, QLocale::c()});
    show(calendar);
    EXPECT_EQ(text(u"tid_calendar_from"_s), u"31 March 2024"_s);
    EXPECT_EQ(calendar->view().monthShown(), 4);
    EXPECT_FALSE(get(u"tid_calendar_to"_s).isVisible());
    calendar->onDayTapped(QDate(2024, 3, 20));
    // A tap on 20 March includes that day, so the end moves to the midnight that starts the 21st.
    EXPECT_EQ(range.tempEndDate()->millisecondsSinceEpoch(), calendarTestMidnight(QDate(2024, 3, 21)));
    EXPECT_EQ(text(u"tid_calendar_from"_s), u"20 March 2024"_s);
}

TEST_F(CalendarWidgetTest, OffersTheEpochToNinetyDaysAheadWithMondayFirst) {
    CalendarWidget* calendar = make(DateSelectionType::on);
    EXPECT_EQ(calendar->view().minimumDate(), QDate(1970, 1, 1));
    // Ninety days after 1 March 2024 is 30 May 2024.
    EXPECT_EQ(calendar->view().maximumDate(), QDate(2024, 3, 1).addDays(90));
    EXPECT_EQ(calendar->view().firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(calendar->view().monthShown(), 3);
    calendar->onDayTapped(QDate(2024, 3, 5));
    EXPECT_EQ(text(u"tid_calendar_from"_s), u"5 March 2024"_s);
    // The stored end is the midnight of 6 March, but the field names the last day included, so
    // both fields agree.
    EXPECT_EQ(text(u"tid_calendar_to"_s), u"5 March 2024"_s);
    grab(*calendar, u"calendar_on"_s);
}

TEST_F(CalendarWidgetTest, TheClearLinkResetsTheChoicesBounds) {
    CalendarWidget* calendar = make(DateSelectionType::after);
    calendar->onDayTapped(QDate(2024, 2, 4));
    click(get(u"tid_clear"_s));
    EXPECT_FALSE(range.tempStartDate());
    ASSERT_TRUE(range.tempEndDate());
    // Clearing "after" does not empty the end: it goes back to 73,000 days of 24 hours after
    // today's midnight. The LL suffix makes the product 64 bits wide, as about 6.3 trillion
    // milliseconds would overflow an int.
    EXPECT_EQ(range.tempEndDate()->millisecondsSinceEpoch(),
              calendarTestMidnight(QDate(2024, 3, 1)) + 73'000LL * 86'400'000);
    // Both calendars use the same ids, so the first one goes before the second is made and looked
    // up.
    delete calendar;

    CalendarWidget* on = make(DateSelectionType::on);
    on->onDayTapped(QDate(2024, 2, 4));
    click(get(u"tid_clear"_s));
    EXPECT_FALSE(range.tempStartDate());
    EXPECT_FALSE(range.tempEndDate());
    EXPECT_EQ(text(u"tid_calendar_from"_s), QString());
}

TEST_F(CalendarWidgetTest, ARangeIsPaintedAndBothFieldsShowItsDays) {
    CalendarWidget* calendar = make(DateSelectionType::date_range);
    calendar->onDayTapped(QDate(2024, 2, 12));
    calendar->onDayTapped(QDate(2024, 2, 8));
    EXPECT_EQ(text(u"tid_calendar_from"_s), u"8 February 2024"_s);
    EXPECT_EQ(text(u"tid_calendar_to"_s), u"12 February 2024"_s);
    // The second tap finished the range, so no start is left waiting for its partner.
    EXPECT_FALSE(calendar->pendingRangeStart());
    // The clock says March, so the page is turned to the painted days before the picture is taken.
    calendar->view().setCurrentPage(2024, 2);
    grab(*calendar, u"calendar_range"_s);
}

// What the hand does on the month grid: a click, a double click or Enter, on a day of
// February 2024 (days that the grid shows once).
struct CalendarGesture {
    enum Kind { Click, DoubleClick, Enter } kind;
    int day;
};

struct CalendarGestureCase {
    const char* name;
    std::vector<CalendarGesture> gestures;
    // Expected first and last day of February, both included, whatever the order of the gestures.
    int first;
    std::optional<int> last;  // none: waiting for the last day
};

class CalendarGestureTest : public CalendarWidgetTest, public ::testing::WithParamInterface<CalendarGestureCase> {
protected:
    void perform(CalendarWidget& calendar, const CalendarGesture& gesture) {
        // The calendar's month grid is an inner table view, reached by type because it is a child
        // of Qt's own widget.
        auto* grid = calendar.view().findChild<QTableView*>();
        ASSERT_NE(grid, nullptr);
        // A null rectangle means not found yet, and it also ends both loops at the first match.
        // With Monday first, this page begins with 29 to 31 January, so day 29 would hit January's
        // cell; the cases use 12 and 20, which appear once.
        QRect cell;
        for (int row = 1; row < grid->model()->rowCount() && cell.isNull(); ++row)
            for (int column = 0; column < grid->model()->columnCount() && cell.isNull(); ++column) {
                const QModelIndex index = grid->model()->index(row, column);
                if (index.data().toInt() == gesture.day) cell = grid->visualRect(index);
            }
        ASSERT_FALSE(cell.isNull()) << gesture.day;
        switch (gesture.kind) {
        case CalendarGesture::Click: QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center()); break;
        case CalendarGesture::DoubleClick:
            // As the desktop delivers one: press, release, press, double click, release.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        case CalendarGesture::Enter:
            // The click puts the cursor on the day and is a tap as well, so Return is the second
            // tap there. After a click on 12, this gesture on 20 first finishes 12 to 20 and then
            // starts a new range at 20.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::keyClick(grid, Qt::Key_Return);
            break;
        }
    }
};

// Were a double click two taps, a click on 12 and a double click on 20 would finish the range and
// then begin another at 20, leaving no end.
TEST_P(CalendarGestureTest, ADoubleClickIsOneTapOnItsDay) {
    CalendarWidget* calendar = make(DateSelectionType::date_range);
    calendar->view().setCurrentPage(2024, 2);
    for (const CalendarGesture& gesture : GetParam().gestures) {
        perform(*calendar, gesture);
        // A failed assertion in perform() leaves only that helper, so the loop has to stop the
        // test itself.
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(calendarTestMs(range.tempStartDate()), calendarTestMidnight(QDate(2024, 2, GetParam().first)));
    EXPECT_EQ(
        calendarTestMs(range.tempEndDate()),
        GetParam().last ? std::optional(calendarTestMidnight(QDate(2024, 2, *GetParam().last + 1))) : std::nullopt);
    // A start is pending exactly when the case expects no last day.
    EXPECT_EQ(calendar->pendingRangeStart().has_value(), !GetParam().last.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, CalendarGestureTest,
    ::testing::Values(
        CalendarGestureCase{"TwoClicks", {{CalendarGesture::Click, 12}, {CalendarGesture::Click, 20}}, 12, 20},
        CalendarGestureCase{
            "DoubleClickOnTheLastDay", {{CalendarGesture::Click, 12}, {CalendarGesture::DoubleClick, 20}}, 12, 20},
        CalendarGestureCase{
            "DoubleClicksOnBothDays", {{CalendarGesture::DoubleClick, 20}, {CalendarGesture::DoubleClick, 12}}, 12, 20},
        // Enter on the grid taps the day under the cursor: after a finished range it
        // starts the next one.
        CalendarGestureCase{
            "EnterStillTaps", {{CalendarGesture::Click, 12}, {CalendarGesture::Enter, 20}}, 20, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
