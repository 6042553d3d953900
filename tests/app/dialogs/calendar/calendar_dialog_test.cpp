/*
 * Tests the calendar editor, starting in most cases from one weekly calendar with fixed dates. The
 * checks are run both through the static validation and through a shown dialog, so the error line
 * and the Save button are held to the same result. Further tests change the type, the dates, the
 * weekdays and the time slots and read the edited calendar back from the dialog. The last part
 * awaits the dialog as a caller would and looks at what comes back after Esc or Enter. Clock and
 * ids are passed in, so no result depends on the real day or on random ids.
 */
#include "app/dialogs/calendar/calendar_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/utils/app_time_zone.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/switch_field.h"
#include "tests/app/widget/pickers/picker_test_window.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Midnight of the day unless a time is given. The moment is worked out in the app's time zone, so
// the test days are the days the app itself would see.
platform::Timestamp calendarDialogTestAt(QDate day, QTime time = QTime(0, 0)) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(day, time).toMSecsSinceEpoch());
}

// 1 March 2024 is the fixture's today.
const QDate kCalendarDialogToday(2024, 3, 1);

// Passes every check: Mondays, from 1 to 31 March, with one slot. Slot times are seconds since
// midnight, so 8 * 3600 is 08:00 and 12 * 3600 is 12:00.
Calendar calendarDialogWeekly() {
    return Calendar(u"c1"_s, u"School"_s, calendarDialogTestAt(kCalendarDialogToday),
                    calendarDialogTestAt(kCalendarDialogToday.addDays(30)),
                    {CalendarTimeSlot(u"s1"_s, 8 * 3600, 12 * 3600)}, RecurrenceType::WEEKLY, {u"Mon"_s});
}

class CalendarDialogTest : public testing_support::ScreenTest {
protected:
    CalendarDialog::Dependencies dependencies() {
        // The clock is the fixture's, and ids count up from "uuid-1", so tests can name the id of
        // a slot before it is added.
        return {.now = [this] { return now(); }, .newUuid = [this] { return u"uuid-%1"_s.arg(++uuids); }};
    }
    CalendarDialog* make(Calendar calendar) { return show(new CalendarDialog(std::move(calendar), dependencies())); }
    bool saveEnabled() { return get(u"tid_calendar_dialog_submit"_s).isEnabled(); }
    // The cast is unchecked, so the widget with this name has to be a QLabel.
    QString errorLine() { return static_cast<QLabel&>(get(u"calendar_dialog_error"_s)).text(); }

    // Fixed because the weekday buttons are found and named by these texts: "Mon" appears in the
    // id of Monday's button and "Monday" is its accessible name.
    testing_support::ScopedTexts calendarWeekdayTexts{u"app_constants"_s,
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
    // GoogleTest makes a new fixture for each test, so the count starts at 0 again.
    int uuids = 0;
};

// ---- The checks ---------------------------------------------------------------------------

struct CalendarCheckCase {
    const char* name;
    // Takes and returns the calendar by value, so one case cannot alter the calendar of another.
    std::function<Calendar(Calendar)> change;  // on the WEEKLY calendar
    QString error;                             // empty: valid
};

class CalendarCheckTest : public CalendarDialogTest, public testing::WithParamInterface<CalendarCheckCase> {};

TEST_P(CalendarCheckTest, SaveFollowsTheFirstFailingCheck) {
    const Calendar calendar = GetParam().change(calendarDialogWeekly());
    // No error becomes an empty string here, so one field of the case covers both outcomes and
    // also tells whether Save must be enabled.
    EXPECT_EQ(CalendarDialog::validation(calendar).value_or(QString()), GetParam().error);
    make(calendar);
    EXPECT_EQ(errorLine(), GetParam().error);
    EXPECT_EQ(saveEnabled(), GetParam().error.isEmpty());
}

// Compared as whole strings with the result of the check and with the shown line, so a change of
// wording has to be made here too.
const QString kCalendarDateError = u"Error: Start date cannot be > end date"_s;
const QString kCalendarSlotsError = u"Error: Empty access times"_s;
const QString kCalendarListError = u"Error: Recurrence list cannot be empty"_s;
const QString kCalendarSlotError = u"Error: One of the access times are invalid. Start time cannot be > end time"_s;

// Works on its own copy, so a case can replace the slots and leave the rest of the calendar as
// given.
Calendar calendarWithSlots(Calendar c, std::vector<CalendarTimeSlot> slots) {
    c.timeSlots = std::move(slots);
    return c;
}

// Cases that break two rules at once fix which error is reported first. A slot end of 0 counts as
// the midnight that closes the day, so 22:00 to 0 is valid although 79200 is greater than 0. Equal
// start and end, 10:00 to 10:00, is valid as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarCheckTest,
    testing::Values(
        CalendarCheckCase{"Valid", [](Calendar c) { return c; }, {}},
        CalendarCheckCase{"NewDailyFromToday",
                          [](Calendar) { return Calendar::instanceDaily(calendarDialogTestAt(kCalendarDialogToday)); },
                          {}},
        CalendarCheckCase{"EndBeforeStartComesBeforeEmptySlots",
                          [](Calendar c) {
                              // The end falls on 29 February, a day before the start, and the
                              // slots are empty too; the date error has to win.
                              c.endDate = calendarDialogTestAt(kCalendarDialogToday.addDays(-1));
                              c.timeSlots.clear();
                              return c;
                          },
                          kCalendarDateError},
        // A start at the clock time and an end picked for the same day are one day.
        CalendarCheckCase{"EndOnTheStartDayBeforeItsClockTime",
                          [](Calendar c) {
                              // Start at 12:00 and end at 00:00 of the same day: as moments the
                              // end comes first, so the check has to compare days.
                              c.startDate = calendarDialogTestAt(kCalendarDialogToday, QTime(12, 0));
                              c.endDate = calendarDialogTestAt(kCalendarDialogToday);
                              return c;
                          },
                          {}},
        CalendarCheckCase{"NoSlots", [](Calendar c) { return calendarWithSlots(c, {}); }, kCalendarSlotsError},
        CalendarCheckCase{"EmptyListBeforeBadSlot",
                          [](Calendar c) {
                              // A weekly calendar without a weekday and a slot that runs
                              // backwards; the missing weekday is reported first.
                              c.recurrenceList.clear();
                              return calendarWithSlots(c, {CalendarTimeSlot(u"a"_s, 10 * 3600, 9 * 3600)});
                          },
                          kCalendarListError},
        CalendarCheckCase{"TenToNine",
                          [](Calendar c) { return calendarWithSlots(c, {CalendarTimeSlot(u"a"_s, 10 * 3600, 9 * 3600)}); },
                          kCalendarSlotError},
        CalendarCheckCase{"TenToTen",
                          [](Calendar c) { return calendarWithSlots(c, {CalendarTimeSlot(u"a"_s, 10 * 3600, 10 * 3600)}); },
                          {}},
        CalendarCheckCase{"TenPmToMidnight",
                          [](Calendar c) { return calendarWithSlots(c, {CalendarTimeSlot(u"a"_s, 22 * 3600, 0)}); },
                          {}},
        CalendarCheckCase{"OverlappingSlots",
                          [](Calendar c) {
                              // 08:00 to 12:00 and 10:00 to 14:00 share two hours, which is not an
                              // error.
                              return calendarWithSlots(c, {CalendarTimeSlot(u"a"_s, 8 * 3600, 12 * 3600),
                                                           CalendarTimeSlot(u"b"_s, 10 * 3600, 14 * 3600)});
                          },
                          {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Type changes ------------------------------------------------------------------------

struct CalendarTypeCase {
    const char* name;
    RecurrenceType type;
    QStringList list;
    // False for the types that start over with no end date and one default slot; true where both
    // stay as they were.
    bool keepsDatesAndSlots;
};

class CalendarTypeTest : public CalendarDialogTest, public testing::WithParamInterface<CalendarTypeCase> {};

TEST_P(CalendarTypeTest, TheEditedCalendarKeepsItsIdAndTitle) {
    const Calendar given = calendarDialogWeekly();
    CalendarDialog* dialog = make(given);
    // The cast is unchecked, so the template argument must be the type the dialog built the field
    // with.
    auto& dropdown = static_cast<InputDropdownField<RecurrenceType>&>(get(u"calendar_dialog_recurrence_drop_down"_s));
    dropdown.choose(int(GetParam().type));
    const Calendar& edited = dialog->calendar();
    EXPECT_EQ(edited.id, given.id);
    EXPECT_EQ(edited.title, given.title);
    EXPECT_EQ(edited.recurrenceType, GetParam().type);
    EXPECT_EQ(edited.recurrenceList, GetParam().list);
    // The start date survives every type change, also where the end date and the slots are reset.
    EXPECT_EQ(edited.startDate, given.startDate);
    if (GetParam().keepsDatesAndSlots) {
        EXPECT_EQ(edited.endDate, given.endDate);
        EXPECT_EQ(edited.timeSlots, given.timeSlots);
    } else {
        // The slot from 8 to 12 is gone and the default one has taken its place, not joined it.
        EXPECT_FALSE(edited.endDate);
        EXPECT_EQ(edited.timeSlots, std::vector<CalendarTimeSlot>{CalendarTimeSlot::instance()});
    }
    // A type change does not turn the edit into a new calendar, so the title stays the one for
    // editing.
    EXPECT_EQ(static_cast<QLabel&>(get(u"dialog_title"_s)).text(), DialogTitle::CALENDAR_EDIT());
}

// Weekend and weekdays bring their own day lists, while daily, monthly, annually, one-off and none
// empty the list. Choosing the type already set must leave even the chosen Monday alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarTypeTest,
    testing::Values(CalendarTypeCase{"Daily", RecurrenceType::DAILY, {}, false},
                    CalendarTypeCase{"Weekend", RecurrenceType::WEEKEND, {u"Sat"_s, u"Sun"_s}, false},
                    CalendarTypeCase{"Weekdays", RecurrenceType::WEEKDAYS,
                                     {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s}, false},
                    CalendarTypeCase{"SameTypeChangesNothing", RecurrenceType::WEEKLY, {u"Mon"_s}, true},
                    CalendarTypeCase{"Monthly", RecurrenceType::MONTHLY, {}, true},
                    CalendarTypeCase{"Annually", RecurrenceType::ANNUALLY, {}, true},
                    CalendarTypeCase{"OneOff", RecurrenceType::ONE_OFF, {}, true},
                    CalendarTypeCase{"None", RecurrenceType::NONE, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarDialogTest, AOneOffCalendarIsTheStartDayPicked) {
    CalendarDialog* dialog = make(calendarDialogWeekly());
    dialog->chooseType(RecurrenceType::ONE_OFF);
    // The change of type emptied the list, and the present start date is not taken over, so saving
    // is blocked until a day is picked.
    EXPECT_EQ(errorLine(), kCalendarListError);
    EXPECT_FALSE(saveEnabled());
    dialog->setStartDate(calendarDialogTestAt(QDate(2024, 3, 9)));
    // Written with the day first, so 9 March 2024 becomes "09-03-2024".
    EXPECT_EQ(dialog->calendar().recurrenceList, QStringList{u"09-03-2024"_s});
    EXPECT_TRUE(saveEnabled());
    // A second pick replaces the first day and does not add to it.
    dialog->setStartDate(calendarDialogTestAt(QDate(2024, 3, 10)));
    EXPECT_EQ(dialog->calendar().recurrenceList, QStringList{u"10-03-2024"_s});
}

TEST_F(CalendarDialogTest, ANoneCalendarShowsNoDatesAndItsLinkTogglesAHookedDate) {
    CalendarDialog* dialog = make(calendarDialogWeekly());
    dialog->chooseType(RecurrenceType::NONE);
    EXPECT_FALSE(get(u"calendar_dialog_start_date"_s).isVisible());
    // Taking a date twice removes it: 5 March goes in, 7 March joins it, and the second 5 March
    // goes out, which leaves 7 March. Dates arrive with slashes and are kept with dashes.
    dialog->recurrence()->takeHookDate(u"05/03/2025"_s);
    dialog->recurrence()->takeHookDate(u"07/03/2025"_s);
    dialog->recurrence()->takeHookDate(u"05/03/2025"_s);
    EXPECT_EQ(dialog->calendar().recurrenceList, QStringList{u"07-03-2025"_s});
    EXPECT_NE(find(u"tid_07 Mar 2025"_s), nullptr);
    EXPECT_TRUE(saveEnabled());
}

TEST_F(CalendarDialogTest, WeekdayButtonsAreInitialsWithPairIds) {
    make(calendarDialogWeekly());
    // Initials repeat, S for Saturday and Sunday and T for Tuesday and Thursday, so the id carries
    // the short name too.
    QWidget& monday = get(u"tid_checkboxPair{first: M, last: Mon}"_s);
    EXPECT_EQ(monday.accessibleName(), u"Monday");
    // Sunday is added before Monday is taken out, so the list is not empty in between.
    click(get(u"tid_checkboxPair{first: S, last: Sun}"_s));
    click(monday);
    EXPECT_EQ(find<CalendarDialog>(u"tid_calendar_dialog"_s)->calendar().recurrenceList, QStringList{u"Sun"_s});
}

TEST_F(CalendarDialogTest, EndSwitchOnWithAFutureStartReportsTheDatesUntilALaterEnd) {
    Calendar future = calendarDialogWeekly();
    // The start is 6 March and today is 1 March, so an end date of today lies before the start.
    future.startDate = calendarDialogTestAt(kCalendarDialogToday.addDays(5));
    future.endDate.reset();
    CalendarDialog* dialog = make(future);
    EXPECT_FALSE(get(u"calendar_dialog_ends_date"_s).isVisible());
    // Switching on fills in the present moment as end date, without regard to the start, and so
    // produces the date error below.
    click(get(u"calender_dialog_switch_end_date"_s));
    ASSERT_TRUE(dialog->calendar().endDate);
    EXPECT_EQ(dialog->calendar().endDate->millisecondsSinceEpoch(), now().toMSecsSinceEpoch());
    EXPECT_TRUE(get(u"calendar_dialog_ends_date"_s).isVisible());
    EXPECT_EQ(errorLine(), kCalendarDateError);
    // The end may fall on the start day itself, which is enough to clear the error.
    dialog->setEndDate(calendarDialogTestAt(kCalendarDialogToday.addDays(5)));
    EXPECT_TRUE(saveEnabled());
    // Switching off removes the end date altogether and does not merely hide it.
    click(get(u"calender_dialog_switch_end_date"_s));
    EXPECT_FALSE(dialog->calendar().endDate);
}

TEST_F(CalendarDialogTest, SlotsGetFreshIdsMoveToTheEndWhenChangedAndTheLastOneIsMissed) {
    CalendarDialog* dialog = make(calendarDialogWeekly());
    // A new slot runs from 0 to 0, goes to the end of the list and takes the first id from the
    // counter.
    click(get(u"tid_btn_add_time_slot_calendar_dialog"_s));
    ASSERT_EQ(dialog->calendar().timeSlots.size(), 2u);
    EXPECT_EQ(dialog->calendar().timeSlots.back(), CalendarTimeSlot(u"uuid-1"_s, 0, 0));
    EXPECT_NE(find(u"tid_calendar_dialog_access_time_00:00_00:00_start_time"_s), nullptr);
    EXPECT_NE(find(u"tid_delete_0"_s), nullptr);
    // A changed slot moves to the end, so the order turns from s1, uuid-1 to uuid-1, s1. Slots are
    // therefore addressed by id, as a position would soon point at another one.
    dialog->setSlotStart(u"s1"_s, 9 * 3600);
    EXPECT_EQ(dialog->calendar().timeSlots.front().id, u"uuid-1");
    EXPECT_EQ(dialog->calendar().timeSlots.back(), CalendarTimeSlot(u"s1"_s, 9 * 3600, 12 * 3600));
    // The ids of the time fields contain the slot's times, so they change along with the slot.
    EXPECT_NE(find(u"tid_calendar_dialog_access_time_09:00_12:00_end_time"_s), nullptr);
    dialog->removeSlot(u"s1"_s);
    // The last slot can be removed as well; the empty list is caught by the check and not
    // prevented here.
    dialog->removeSlot(u"uuid-1"_s);
    EXPECT_EQ(errorLine(), kCalendarSlotsError);
    EXPECT_FALSE(saveEnabled());
}

TEST_F(CalendarDialogTest, TheTitleFieldWritesTheTitle) {
    CalendarDialog* dialog = make(calendarDialogWeekly());
    // An empty title is written as it is and not replaced by the old one.
    dialog->setTitleText(QString());
    EXPECT_EQ(dialog->calendar().title, QString());
}

// ---- Opening and closing --------------------------------------------------------------------

class CalendarDialogOpenTest : public testing_support::ScreenTest {
protected:
    // Starts a coroutine that awaits the dialog and returns the dialog itself, so a test can act
    // on it while the caller is still waiting. Tests compare the result with null before using it.
    CalendarDialog* open(Calendar calendar) {
        // The fixture and the calendar are parameters, not captures. Parameters are moved into the
        // coroutine's own frame, while captures stay in the lambda object, which is gone once open
        // returns and the coroutine is still waiting.
        auto running = [](CalendarDialogOpenTest* self, Calendar given) -> QCoro::Task<void> {
            auto task = CalendarDialog::open(
                self->page.window(), std::move(given),
                {.now = [] { return QDateTime(kCalendarDialogToday, QTime(12, 0), QTimeZone::utc()); },
                 .newUuid = [] { return u"uuid"_s; }});
            self->answer = co_await std::move(task);
            // Set after the answer, so a test that has waited for this flag can read the answer.
            self->answered = true;
        }(this, std::move(calendar));
        (void)running;
        page.add(new QWidget);
        return page.waitForPicker<CalendarDialog>(u"tid_calendar_dialog"_s);
    }

    testing_support::PickerTestWindow page;
    // Tells a dialog closed without a result from one still open, since the answer is empty in
    // both.
    bool answered = false;
    std::optional<Calendar> answer;
};

TEST_F(CalendarDialogOpenTest, EscClosesWithNothing) {
    CalendarDialog* dialog = open(calendarDialogWeekly());
    ASSERT_NE(dialog, nullptr);
    // Makes a change first, so the empty answer shows that Esc discards edits.
    dialog->addSlot();
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
}

TEST_F(CalendarDialogOpenTest, EnterSavesOnlyWhileSaveIsEnabled) {
    CalendarDialog* dialog = open(calendarDialogWeekly());
    ASSERT_NE(dialog, nullptr);
    // Without its one slot the calendar fails the check, which disables Save.
    dialog->removeSlot(u"s1"_s);
    QTest::keyClick(dialog, Qt::Key_Return);
    // Lets pending events run first, so an Enter that was wrongly accepted would show up in the
    // flag.
    testing_support::drainEvents();
    EXPECT_FALSE(answered);
    // One new slot makes the calendar valid again, and the same key now has to save.
    dialog->addSlot();
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, u"c1");
    // s1 was removed, so the new slot from 0 to 0 stands alone; the answer carries the edits under
    // the old calendar id.
    EXPECT_EQ(answer->timeSlots, std::vector<CalendarTimeSlot>{CalendarTimeSlot(u"uuid"_s, 0, 0)});
}

}  // namespace
