/*
 * Drives the transaction schedule dialog through its widgets and its public calls, and checks the
 * calendar being edited, the error text and the answer given on close. ScheduleDialogTest builds
 * the dialog directly and records its finished signal in closed and answer, so a test acts, saves
 * and reads those two fields. ScheduleOpenTest goes through the awaitable open() instead and has
 * to run the event loop until the coroutine reports back. In both fixtures an answer holding an
 * empty list means saved with no schedule, while no answer means closed without saving. The clock
 * is handed in, so dates worked out from now are fixed.
 */
#include "app/dialogs/transaction/manage_transaction_schedule_dialog.h"

#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/value_picker/value_picker_field.h"
#include "tests/app/widget/pickers/picker_test_window.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The day and time are read in the app's time zone, not the machine's, so expected instants match
// on a computer set to any zone. Without a time the result is midnight.
platform::Timestamp scheduleTestAt(QDate day, QTime time = QTime(0, 0)) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(day, time).toMSecsSinceEpoch());
}

// 1 March 2024, 12:00, is the fixture's now.
const QDate kScheduleToday(2024, 3, 1);

// Both messages are looked up by key, so a change of wording or language leaves the comparisons
// valid.
QString scheduleCompareError() { return locText(u"app_constants"_s, u"error_message_compare_date"_s); }
QString scheduleEmptyListError() { return locText(u"app_constants"_s, u"error_message_recurrence_empty_list"_s); }

// Runs from 1 March to 30 April 2024, 60 days on. The interval of 3 and the end date both differ
// from what a fresh daily calendar has, so a test can see whether a type change kept or dropped
// them.
Calendar scheduleWeekly() {
    Calendar c = Calendar::instance(RecurrenceType::WEEKLY, scheduleTestAt(kScheduleToday));
    c.recurrenceList = {u"Mon"_s, u"Thu"_s};
    c.endDate = scheduleTestAt(kScheduleToday.addDays(60));
    c.repeatInterval = 3;
    return c;
}

class ScheduleDialogTest : public testing_support::ScreenTest {
protected:
    // The clock is passed as a callback that asks the fixture each time, so the fixture has to
    // outlive the dialog. The signal is connected before the dialog is shown, so no early close
    // can be missed.
    ManageTransactionScheduleDialog* make(std::optional<Calendar> calendar) {
        auto* dialog = new ManageTransactionScheduleDialog(u"Deposit"_s, std::move(calendar), {.now = [this] { return now(); }});
        watch(dialog);
        return show(dialog);
    }
    // Any close sets closed, but answer is filled only when the result carries the dialog's own
    // Result type. A dismissal therefore leaves closed true and answer empty. The dialog is also
    // the connection's context, which ends the connection with it.
    void watch(ManageTransactionScheduleDialog* dialog) {
        QObject::connect(dialog, &DialogFrame::finished, dialog, [this](const BlurredPopup::Result& result) {
            closed = true;
            if (result && result->canConvert<ManageTransactionScheduleDialog::Result>())
                answer = result->value<ManageTransactionScheduleDialog::Result>();
        });
    }
    void save() { click(get(u"tid_btn_save_transaction_schedule"_s)); }
    // A missing label and an empty one both read as an empty string, so comparing with QString()
    // means that no error text is visible.
    QString shownError() {
        auto* label = find<QLabel>(u"tid_date_validation_error"_s);
        return label ? label->text() : QString();
    }

    bool closed = false;
    // Has three states: unset until a save, an empty list for no schedule, or the list of saved
    // calendars.
    std::optional<ManageTransactionScheduleDialog::Result> answer;
};

TEST_F(ScheduleDialogTest, SaveWithoutAScheduleAnswersAtOnce) {
    make(std::nullopt);
    EXPECT_EQ(find(u"tid_btn_clear_date"_s), nullptr);
    save();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
}

// Reset removes the whole calendar, and its own button with it, so the dialog ends in the same
// state as one opened without a schedule.
TEST_F(ScheduleDialogTest, ResetThenSaveAnswersAtOnce) {
    make(scheduleWeekly());
    click(get(u"tid_btn_clear_date"_s));
    EXPECT_EQ(find(u"tid_btn_clear_date"_s), nullptr);
    save();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
}

// Picking a day is enough to create a calendar when there was none. Its list holds that day as
// day-month-year with leading zeros, so 9 March becomes 09-03-2024.
TEST_F(ScheduleDialogTest, AStartDayWithoutAScheduleIsAOneOffOnThatDay) {
    ManageTransactionScheduleDialog* dialog = make(std::nullopt);
    dialog->pickStartDate(scheduleTestAt(QDate(2024, 3, 9)));
    save();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ(answer->front().recurrenceType, RecurrenceType::ONE_OFF);
    EXPECT_EQ(answer->front().recurrenceList, QStringList{u"09-03-2024"_s});
    EXPECT_EQ(answer->front().startDate, scheduleTestAt(QDate(2024, 3, 9)));
}

// Mon and Thu mean nothing to a one-off, so the type change empties the list. The dialog stays
// quiet about that until Save is pressed, then stays open with the message. Picking 12 March fills
// the list again, and the second save goes through.
TEST_F(ScheduleDialogTest, OneOffFromWeeklyNeedsADayAndTheErrorShowsOnSaveOnly) {
    ManageTransactionScheduleDialog* dialog = make(scheduleWeekly());
    dialog->chooseType(RecurrenceType::ONE_OFF);
    EXPECT_TRUE(dialog->calendar()->recurrenceList.isEmpty());
    EXPECT_EQ(shownError(), QString());
    save();
    EXPECT_FALSE(closed);
    EXPECT_EQ(shownError(), scheduleEmptyListError());
    dialog->pickStartDate(scheduleTestAt(QDate(2024, 3, 12)));
    EXPECT_EQ(dialog->calendar()->recurrenceList, QStringList{u"12-03-2024"_s});
    save();
    ASSERT_TRUE(answer);
}

struct ScheduleCheckCase {
    const char* name;
    // A function rather than a value, so the calendar is built while the test runs and not when
    // the parameters are registered.
    std::function<Calendar()> calendar;
    // The two flags are independent. When both are set, the date message is the one expected.
    bool refusedForDates;
    bool refusedForList;
};

// The fixture is already a gtest Test, so only the parameter interface is mixed in.
class ScheduleCheckTest : public ScheduleDialogTest, public testing::WithParamInterface<ScheduleCheckCase> {};

TEST_P(ScheduleCheckTest, SaveRunsTheTwoChecksInOrder) {
    make(GetParam().calendar());
    save();
    // The nesting of the conditions mirrors the order of the checks: dates first, then the list.
    // The dialog must close exactly when neither check refuses.
    const QString expected = GetParam().refusedForDates  ? scheduleCompareError()
                             : GetParam().refusedForList ? scheduleEmptyListError()
                                                         : QString();
    EXPECT_EQ(shownError(), expected);
    EXPECT_EQ(closed, expected.isEmpty());
}

// Works on its own copy, so each case states just its difference from the weekly calendar.
Calendar scheduleWith(Calendar c, std::function<void(Calendar&)> change) {
    change(c);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleCheckTest,
    testing::Values(
        ScheduleCheckCase{"EndOnTheStartDay",
                          [] { return scheduleWith(scheduleWeekly(), [](Calendar& c) { c.endDate = c.startDate; }); },
                          false, false},
        ScheduleCheckCase{"EndTheDayBefore",
                          [] {
                              // The end falls on 29 February 2024, one day before the start.
                              return scheduleWith(scheduleWeekly(), [](Calendar& c) {
                                  c.endDate = scheduleTestAt(kScheduleToday.addDays(-1));
                              });
                          },
                          true, false},
        // A calendar made at the clock time and ended at that day's midnight ends on its day.
        ScheduleCheckCase{"EndAtMidnightOfAStartAtNoon",
                          [] {
                              // The end instant lies 12 hours before the start here. It still
                              // passes because days are compared, and a comparison of raw instants
                              // would refuse it.
                              return scheduleWith(scheduleWeekly(), [](Calendar& c) {
                                  c.startDate = scheduleTestAt(kScheduleToday, QTime(12, 0));
                                  c.endDate = scheduleTestAt(kScheduleToday);
                              });
                          },
                          false, false},
        ScheduleCheckCase{"DatesBeforeTheList",
                          [] {
                              // Breaks both rules at once, which is what pins the order of the
                              // checks.
                              return scheduleWith(scheduleWeekly(), [](Calendar& c) {
                                  c.endDate = scheduleTestAt(kScheduleToday.addDays(-1));
                                  c.recurrenceList.clear();
                              });
                          },
                          true, true},
        ScheduleCheckCase{"EmptyWeekly",
                          [] { return scheduleWith(scheduleWeekly(), [](Calendar& c) { c.recurrenceList.clear(); }); },
                          false, true},
        ScheduleCheckCase{"DailyNeedsNoList",
                          [] { return Calendar::instanceDaily(scheduleTestAt(kScheduleToday)); }, false, false},
        ScheduleCheckCase{"WeekendHasItsDays",
                          [] { return Calendar::instanceWeekend(scheduleTestAt(kScheduleToday)); }, false, false},
        ScheduleCheckCase{"WeekdaysHaveTheirDays",
                          [] { return Calendar::instanceWeekdays(scheduleTestAt(kScheduleToday)); }, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Monthly drops the weekdays but keeps the end date and the interval of 3, even though its view
// has no repeat picker. Going on to daily removes the end date and puts the interval back to 1.
// The start day survives both changes.
TEST_F(ScheduleDialogTest, TypeChangesDropWhatTheNewTypeDoesNotHave) {
    ManageTransactionScheduleDialog* dialog = make(scheduleWeekly());
    dialog->chooseType(RecurrenceType::MONTHLY);
    EXPECT_TRUE(dialog->calendar()->recurrenceList.isEmpty());
    EXPECT_EQ(dialog->calendar()->repeatInterval, 3);
    EXPECT_TRUE(dialog->calendar()->endDate);
    dialog->chooseType(RecurrenceType::DAILY);
    EXPECT_FALSE(dialog->calendar()->endDate);
    EXPECT_EQ(dialog->calendar()->repeatInterval, 1);
    EXPECT_EQ(dialog->calendar()->startDate, scheduleWeekly().startDate);
}

// Choosing one-off creates nothing until a day is picked, whereas weekly creates a calendar at
// once. That calendar starts at the exact clock time, 12:00, not at midnight.
TEST_F(ScheduleDialogTest, ATypeWithoutAScheduleStartsFromTheClock) {
    ManageTransactionScheduleDialog* dialog = make(std::nullopt);
    dialog->chooseType(RecurrenceType::ONE_OFF);
    EXPECT_FALSE(dialog->calendar());
    dialog->chooseType(RecurrenceType::WEEKLY);
    ASSERT_TRUE(dialog->calendar());
    EXPECT_EQ(dialog->calendar()->startDate.millisecondsSinceEpoch(), now().toMSecsSinceEpoch());
    dialog->chooseType(RecurrenceType::NONE);
    // A NONE calendar starts with its start day listed.
    EXPECT_EQ(dialog->calendar()->recurrenceList, QStringList{u"01-03-2024"_s});
}

// Ticking a day in a second month adds to the list instead of replacing the first entry, and the
// chips for both months stay visible.
TEST_F(ScheduleDialogTest, YearlyDaysOfTwoMonthsStayAsTwoEntries) {
    ManageTransactionScheduleDialog* dialog = make(scheduleWeekly());
    dialog->chooseType(RecurrenceType::ANNUALLY);
    auto* month = find<InputDropdownField<MonthType>>(RecurrenceEditor::monthId());
    ASSERT_NE(month, nullptr);
    // The month choice counts from 0 and the stored entry from 1: choosing 2 brings up March,
    // whose fifth day is kept as 5-3. April's checkbox is looked up only after the month has been
    // switched.
    month->choose(2);
    click(get(u"tid_checkboxTuple{first: 5, second: 5-3}"_s));
    month->choose(3);
    click(get(u"tid_checkboxTuple{first: 5, second: 5-4}"_s));
    EXPECT_EQ(dialog->calendar()->recurrenceList, (QStringList{u"5-3"_s, u"5-4"_s}));
    EXPECT_NE(find(u"tid_5 Mar"_s), nullptr);
    EXPECT_NE(find(u"tid_5 Apr"_s), nullptr);
}

TEST_F(ScheduleDialogTest, RemovingTheLastDateChipLeavesNothingToSave) {
    ManageTransactionScheduleDialog* dialog = make(std::nullopt);
    dialog->chooseType(RecurrenceType::NONE);
    // The chip's id carries the date as displayed, 1 Mar 2024, while the list holds it as
    // 01-03-2024.
    click(get(u"tid_delete_1 Mar 2024"_s));
    EXPECT_TRUE(dialog->calendar()->recurrenceList.isEmpty());
    save();
    EXPECT_EQ(shownError(), scheduleEmptyListError());
    // A change clears it.
    dialog->recurrence()->takeHookDate(u"02/03/2024"_s);
    EXPECT_EQ(shownError(), QString());
}

struct ScheduleUnitCase {
    RecurrenceType type;
    qint64 interval;
    // The key of the unit's text, not the text itself.
    const char* unit;
};

class ScheduleUnitTest : public ScheduleDialogTest, public testing::WithParamInterface<ScheduleUnitCase> {};

// An interval of 0 is shown as 1 and so takes the singular, week. Weekend schedules count in weeks
// too, so 99 gives weeks.
TEST_P(ScheduleUnitTest, TheUnitIsSingularOnlyForOne) {
    Calendar calendar = scheduleWeekly();
    calendar.recurrenceType = GetParam().type;
    calendar.repeatInterval = GetParam().interval;
    make(calendar);
    EXPECT_EQ(static_cast<QLabel&>(get(u"manage_schedule_repeat_unit"_s)).text(),
              locText(u"data_time_extensions"_s, QString::fromLatin1(GetParam().unit)));
    // The expected value repeats the lower bound: anything below 1 is selected as 1.
    EXPECT_EQ(find<ValuePickerField>(u"manage_schedule_repeat_every_picker"_s)->selectedValue(),
              std::optional<QVariant>(int(GetParam().interval < 1 ? 1 : GetParam().interval)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleUnitTest,
                         testing::Values(ScheduleUnitCase{RecurrenceType::DAILY, 1, "day"},
                                         ScheduleUnitCase{RecurrenceType::DAILY, 2, "days"},
                                         ScheduleUnitCase{RecurrenceType::WEEKLY, 0, "week"},
                                         ScheduleUnitCase{RecurrenceType::WEEKEND, 99, "weeks"}));

// The rows follow the chosen type. Monthly has an end date, which can be set and cleared, but no
// repeat picker. NONE shows neither the end row nor the start date row.
TEST_F(ScheduleDialogTest, NoRepeatOrEndForOneOffNoneMonthlyAndNoSchedule) {
    ManageTransactionScheduleDialog* dialog = make(std::nullopt);
    EXPECT_EQ(find(u"manage_schedule_view::ends"_s), nullptr);
    dialog->chooseType(RecurrenceType::MONTHLY);
    EXPECT_NE(find(u"manage_schedule_view::ends"_s), nullptr);
    EXPECT_EQ(find(u"manage_schedule_repeat_every_picker"_s), nullptr);
    dialog->pickEndDate(scheduleTestAt(kScheduleToday.addDays(3)));
    EXPECT_TRUE(dialog->calendar()->endDate);
    click(get(u"manage_schedule_view::ends_clear"_s));
    EXPECT_FALSE(dialog->calendar()->endDate);
    dialog->chooseType(RecurrenceType::NONE);
    EXPECT_EQ(find(u"manage_schedule_view::ends"_s), nullptr);
    EXPECT_EQ(find(u"manage_schedule_view::date"_s), nullptr);
}

// ---- Opening and closing --------------------------------------------------------------------

enum class ScheduleDismissBy { escape, closeIcon, cancel };

class ScheduleOpenTest : public testing_support::ScreenTest {
protected:
    // The lambda takes the fixture and the calendar as parameters instead of capturing them,
    // because parameters are copied into the coroutine's frame while captures would go with the
    // lambda at the end of this call. The task starts at once and carries on after its handle is
    // dropped.
    ManageTransactionScheduleDialog* open(std::optional<Calendar> calendar) {
        auto running = [](ScheduleOpenTest* self, std::optional<Calendar> given) -> QCoro::Task<void> {
            auto task = ManageTransactionScheduleDialog::open(self->page.window(), u"Deposit"_s, std::move(given),
                                                              {.now = [] { return QDateTime(kScheduleToday, QTime(12, 0), QTimeZone::utc()); }});
            self->answer = co_await std::move(task);
            // Set after answer, so a test that waits for answered can read answer straight away.
            self->answered = true;
        }(this, std::move(calendar));
        (void)running;
        page.add(new QWidget);
        return page.waitForPicker<ManageTransactionScheduleDialog>(u"tid_manage_transaction_schedule_dialog"_s);
    }

    testing_support::PickerTestWindow page;
    bool answered = false;
    std::optional<ManageTransactionScheduleDialog::Result> answer;
};

class ScheduleDismissTest : public ScheduleOpenTest, public testing::WithParamInterface<ScheduleDismissBy> {};

// The type is changed first, so there is an unsaved edit to lose. Each way of closing must leave
// answer unset, which differs from the empty list that saving without a schedule gives.
TEST_P(ScheduleDismissTest, ClosingWithoutSavingAnswersNothing) {
    ManageTransactionScheduleDialog* dialog = open(scheduleWeekly());
    ASSERT_NE(dialog, nullptr);
    dialog->chooseType(RecurrenceType::DAILY);
    switch (GetParam()) {
    case ScheduleDismissBy::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
    case ScheduleDismissBy::closeIcon: click(*dialog->findChild<QWidget*>(u"manage_schedule_close"_s)); break;
    case ScheduleDismissBy::cancel: click(*dialog->findChild<QWidget*>(u"tid_btn_cancel_transaction_schedule"_s)); break;
    }
    // The coroutine resumes through the event loop, so the answer is not there yet when the key
    // press or click returns.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScheduleDismissTest,
                         testing::Values(ScheduleDismissBy::escape, ScheduleDismissBy::closeIcon,
                                         ScheduleDismissBy::cancel));

// Return on an untouched dialog gives back the calendar it was opened with, as a list of one. The
// expected value is built afresh and compares equal because the helper uses fixed dates.
TEST_F(ScheduleOpenTest, EnterSaves) {
    ManageTransactionScheduleDialog* dialog = open(scheduleWeekly());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, ManageTransactionScheduleDialog::Result{scheduleWeekly()});
}

}  // namespace
