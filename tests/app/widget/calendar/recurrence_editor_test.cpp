/*
 * Drives the recurrence editor through its day toggles, month field, chips, date link and
 * automation hook, and checks the list of entries it reports. The recurrence type decides what is
 * shown and how entries are written: day names for weekly, day numbers for monthly, day and month
 * for yearly, and full dates for none. Most tests build the editor with make(), which stores the
 * reported list and counts the calls, then find toggles by ids made from label and entry. Today is
 * fixed at 5 March 2025, so the picker's limits do not depend on the real date.
 */
#include "app/widget/calendar/recurrence_editor.h"

#include "app/widget/calendar/day_toggle_grid.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/kit_combo_box.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/testable/testable_wrapper.h"
#include "tests/app/widget/pickers/picker_test_window.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QCalendarWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Label "Mon" with entry "Mon" gives "tid_checkboxTuple{first: Mon, second: Mon}". Label and entry
// differ in the yearly grid, where "5" goes with "5-3".
QString recurrenceEditorTestId(const QString& label, const QString& entry) {
    return u"tid_checkbox"_s + u"Tuple{first: "_s + label + u", second: "_s + entry + u"}"_s;
}

class RecurrenceEditorTest : public testing_support::ScreenTest {
protected:
    // The callbacks, the date and the link text are overwritten here, so a test can pass only the
    // other options, such as hookToggles.
    RecurrenceEditor* make(RecurrenceType type, QStringList list = {}, RecurrenceEditor::Options options = {}) {
        options.onChanged = [this](const QStringList& list) {
            reported = list;
            ++changes;
        };
        options.onMonthChosen = [this] { ++monthsChosen; };
        options.today = [] { return QDate(2025, 3, 5); };
        options.addDateText = u"Add another date"_s;
        return show(new RecurrenceEditor(type, std::move(list), std::move(options)));
    }
    DayToggle& day(const QString& label, const QString& entry) {
        return static_cast<DayToggle&>(get(recurrenceEditorTestId(label, entry)));
    }

    // The short names label the toggles and the long ones are read out as accessible names. The
    // texts must be in place before an editor is built, and as a member they last for the whole
    // test.
    testing_support::ScopedTexts weekdayTexts{u"app_constants"_s,
                                             {{u"sun"_s, u"Sun"_s},
                                              {u"mon"_s, u"Mon"_s},
                                              {u"tue"_s, u"Tue"_s},
                                              {u"wed"_s, u"Wed"_s},
                                              {u"thu"_s, u"Thu"_s},
                                              {u"fri"_s, u"Fri"_s},
                                              {u"sat"_s, u"Sat"_s},
                                              {u"monday"_s, u"Monday"_s},
                                              {u"tuesday"_s, u"Tuesday"_s},
                                              {u"wednesday"_s, u"Wednesday"_s},
                                              {u"thursday"_s, u"Thursday"_s},
                                              {u"friday"_s, u"Friday"_s},
                                              {u"saturday"_s, u"Saturday"_s},
                                              {u"sunday"_s, u"Sunday"_s}}};
    // Holds the whole list from the latest call, not the single entry that changed.
    QStringList reported;
    int changes = 0;
    int monthsChosen = 0;
};

TEST_F(RecurrenceEditorTest, WeeklyRowRunsFromSundayAndTogglesDayNames) {
    RecurrenceEditor* editor = make(RecurrenceType::WEEKLY);
    const QList<DayToggle*> toggles = editor->grid()->findChildren<DayToggle*>();
    // Seven toggles are needed before first() and at(1) can be used.
    ASSERT_EQ(toggles.size(), 7);
    EXPECT_EQ(toggles.first()->key(), u"Sun");
    EXPECT_LT(toggles.first()->x(), toggles.at(1)->x());
    DayToggle& monday = day(u"Mon"_s, u"Mon"_s);
    EXPECT_TRUE(monday.isCheckable());
    EXPECT_EQ(monday.accessibleName(), u"Monday");
    EXPECT_EQ(day(u"Sun"_s, u"Sun"_s).accessibleName(), u"Sunday");
    click(monday);
    click(day(u"Fri"_s, u"Fri"_s));
    EXPECT_EQ(reported, (QStringList{u"Mon"_s, u"Fri"_s}));
    EXPECT_TRUE(monday.isChecked());
    click(monday);
    EXPECT_EQ(reported, QStringList{u"Fri"_s});
    EXPECT_FALSE(monday.isChecked());
}

TEST_F(RecurrenceEditorTest, MonthlyGridHidesThe32ndTo35thInPlace) {
    RecurrenceEditor* editor = make(RecurrenceType::MONTHLY, {u"31"_s});
    const QList<DayToggle*> toggles = editor->grid()->findChildren<DayToggle*>();
    ASSERT_EQ(toggles.size(), 35);
    for (DayToggle* toggle : toggles) {
        const int number = toggle->key().toInt();
        // The grid has five full rows of seven, so 32 to 35 exist as toggles but are hidden and
        // disabled.
        EXPECT_EQ(toggle->isHidden(), number > 31) << number;
        EXPECT_EQ(toggle->isEnabled(), number <= 31) << number;
    }
    // Day 29 opens the fifth row; the hidden cells keep the grid seven wide.
    EXPECT_EQ(day(u"29"_s, u"29"_s).x(), day(u"1"_s, u"1"_s).x());
    EXPECT_GT(editor->grid()->sizeHint().width(), 6 * 48);
    EXPECT_TRUE(day(u"31"_s, u"31"_s).isChecked());
    click(day(u"5"_s, u"5"_s));
    // A new entry goes to the end of the list, which is not sorted.
    EXPECT_EQ(reported, (QStringList{u"31"_s, u"5"_s}));
}

TEST_F(RecurrenceEditorTest, YearlyGridWritesDayAndMonthOfTheMonthShown) {
    RecurrenceEditor* editor = make(RecurrenceType::ANNUALLY, {u"05-04"_s});
    auto& month = static_cast<InputDropdownField<MonthType>&>(get(RecurrenceEditor::monthId()));
    // The editor opens on January, though today is in March and the given entry is in April.
    EXPECT_EQ(editor->month(), MonthType::JANUARY);
    // The index counts from zero, so 2 is the third month.
    month.choose(2);  // March
    EXPECT_EQ(monthsChosen, 1);
    EXPECT_EQ(day(u"5"_s, u"5-3"_s).accessibleName(), u"5 March");
    click(day(u"5"_s, u"5-3"_s));
    month.choose(3);  // April
    click(day(u"5"_s, u"5-4"_s));
    // Entries are day then month and are kept as written: the grid writes "5-4" without zeros, and
    // the given "05-04" stays beside it.
    EXPECT_EQ(reported, (QStringList{u"05-04"_s, u"5-3"_s, u"5-4"_s}));
    // The grid shows the month's own entries; the chips show all of them.
    EXPECT_TRUE(day(u"5"_s, u"5-4"_s).isChecked());
    EXPECT_FALSE(day(u"6"_s, u"6-4"_s).isChecked());
    EXPECT_EQ(editor->chips()->tags().size(), 3);
    EXPECT_NE(find(u"tid_5 Mar"_s), nullptr);
    EXPECT_NE(find(u"tid_5 Apr"_s), nullptr);
    // A chip's remove control takes its entry out.
    click(get(u"tid_delete_5 Mar"_s));
    // Only the entry of that chip goes; the others keep their order.
    EXPECT_EQ(reported, (QStringList{u"05-04"_s, u"5-4"_s}));
}

TEST_F(RecurrenceEditorTest, TheLinksHookReadsDayMonthYear) {
    // Set before the editor is made, so the link's hook is there when values are sent to it.
    TestableWrapper::configure({.build = TestableWrapper::Build::development, .automationEnabled = true});
    RecurrenceEditor* editor = make(RecurrenceType::NONE);
    AutomationRegistry::setValue(RecurrenceEditor::addDateId(), u"05/03/2025"_s);
    AutomationRegistry::setValue(RecurrenceEditor::addDateId(), u"05/03/2025"_s);
    AutomationRegistry::setValue(RecurrenceEditor::addDateId(), u"6/3/2025"_s);
    AutomationRegistry::setValue(RecurrenceEditor::addDateId(), u"31/02/2025"_s);
    AutomationRegistry::setValue(RecurrenceEditor::addDateId(), u"next tuesday"_s);
    // Five values leave two dates. The repeated date is added once, "6/3/2025" is padded to two
    // digits, and 31 February and the free text are dropped because they are no dates.
    EXPECT_EQ(editor->list(), (QStringList{u"05-03-2025"_s, u"06-03-2025"_s}));
    EXPECT_NE(find(u"tid_5 Mar 2025"_s), nullptr);
    // The setting is static and would reach later tests. The checks above do not leave the test
    // when they fail, so this line is still run.
    TestableWrapper::configure({});
}

TEST_F(RecurrenceEditorTest, AHookThatTogglesTakesARepeatedDateOut) {
    RecurrenceEditor* editor = make(RecurrenceType::NONE, {}, {.hookToggles = true});
    editor->takeHookDate(u"05/03/2025"_s);
    editor->takeHookDate(u"05/03/2025"_s);
    EXPECT_TRUE(editor->list().isEmpty());
    // Two reports: the first call adds the date and the second takes it out again.
    EXPECT_EQ(changes, 2);
}

TEST_F(RecurrenceEditorTest, TheLinkPicksADayWithin360DaysOfToday) {
    testing_support::PickerTestWindow page;
    QStringList list;
    // Built directly and not with make(), because the picker needs the host window of this page.
    // The local list therefore takes the place of the fixture's.
    auto* editor = page.add(new RecurrenceEditor(RecurrenceType::NONE, {u"05-03-2025"_s},
                                                 {.addDateText = u"Add"_s,
                                                  .today = [] { return QDate(2025, 3, 5); },
                                                  .onChanged = [&list](const QStringList& now) { list = now; }}));
    QTest::mouseClick(editor->findChild<QWidget*>(RecurrenceEditor::addDateId()), Qt::LeftButton);
    auto* calendar = page.waitForPicker<QCalendarWidget>(QString::fromUtf16(LocalizedPickers::kDateCalendarId));
    ASSERT_NE(calendar, nullptr);
    // 360 days before 5 March 2025 is 10 March 2024, and 360 days after it is 28 February 2026.
    EXPECT_EQ(calendar->minimumDate(), QDate(2024, 3, 10));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 2, 28));
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 5));
    calendar->setSelectedDate(QDate(2025, 4, 1));
    QTest::mouseClick(page.host()->findChild<QWidget*>(QString::fromUtf16(LocalizedPickers::kDateOkId)), Qt::LeftButton);
    // The picked date arrives through the event loop after the click, so the test waits until the
    // list is reported.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !list.isEmpty(); }));
    EXPECT_EQ(list, (QStringList{u"05-03-2025"_s, u"01-04-2025"_s}));
}

TEST_F(RecurrenceEditorTest, ArrowsMoveAndSpaceToggles) {
    RecurrenceEditor* editor = make(RecurrenceType::MONTHLY);
    DayToggleGrid* grid = editor->grid();
    ASSERT_NE(grid->tabStop(), nullptr);
    EXPECT_EQ(grid->tabStop()->key(), u"1");
    // Right moves from 1 to 2, and Down adds a row of seven, which gives 9. The tab stop follows
    // the cursor, so it is asked for again before each key.
    QTest::keyClick(grid->tabStop(), Qt::Key_Right);
    QTest::keyClick(grid->tabStop(), Qt::Key_Down);
    ASSERT_EQ(grid->tabStop(), &day(u"9"_s, u"9"_s));
    QTest::keyClick(grid->tabStop(), Qt::Key_Space);
    EXPECT_EQ(reported, QStringList{u"9"_s});
    // The end skips the hidden cells, and only one toggle is a tab stop.
    QTest::keyClick(grid->tabStop(), Qt::Key_End);
    EXPECT_EQ(grid->tabStop(), &day(u"31"_s, u"31"_s));
    // Tab should enter the grid once and then leave it, with arrows moving inside, so exactly one
    // toggle may take focus by Tab.
    int stops = 0;
    for (DayToggle* toggle : grid->findChildren<DayToggle*>())
        if (toggle->focusPolicy() & Qt::TabFocus) ++stops;
    EXPECT_EQ(stops, 1);
    QTest::keyClick(grid->tabStop(), Qt::Key_Left);
    EXPECT_EQ(grid->tabStop(), &day(u"30"_s, u"30"_s));
}

TEST_F(RecurrenceEditorTest, TypesWithoutChoicesShowNothingAndChangingTypeRebuilds) {
    RecurrenceEditor* editor = make(RecurrenceType::DAILY);
    EXPECT_EQ(editor->grid(), nullptr);
    // Changing the type builds a new grid, so the pointer has to be read from the editor again
    // after each change.
    editor->setRecurrence(RecurrenceType::WEEKLY, {u"Sat"_s});
    ASSERT_NE(editor->grid(), nullptr);
    EXPECT_TRUE(day(u"Sat"_s, u"Sat"_s).isChecked());
    editor->setRecurrence(RecurrenceType::NONE, {});
    EXPECT_EQ(editor->grid(), nullptr);
    // Without a grid, this type still offers the link that adds single dates.
    EXPECT_NE(find(RecurrenceEditor::addDateId()), nullptr);
}

}  // namespace
