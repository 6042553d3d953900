// The same taps on the day controls of every dialog that edits a recurrence write the
// same list: they share one control, and this keeps them from drifting apart.

#include "app/dialogs/activity/manage_activity_schedule_dialog.h"
#include "app/dialogs/calendar/calendar_dialog.h"
#include "app/dialogs/transaction/manage_transaction_schedule_dialog.h"
#include "app/widget/calendar/day_toggle_grid.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/testable/testable_wrapper.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

#include <variant>

using namespace Qt::StringLiterals;

namespace {

// The entry is both the key that finds the button in the grid and the text expected in the list.
// Its form follows the recurrence type: "Mon" for weekly, "5" for monthly, and day-month for
// annual, so "5-3" is the fifth of March.
struct RecurrenceToggle {
    QString entry;
};
struct RecurrenceMonth {
    MonthType month;
};
// Takes the entry as the list holds it, not as it was typed: a date given as "05/03/2025" is
// removed as "05-03-2025".
struct RecurrenceChipRemoved {
    QString entry;
};
struct RecurrenceHookDate {
    QString text;  // "dd/MM/y"
};
using RecurrenceTap = std::variant<RecurrenceToggle, RecurrenceMonth, RecurrenceChipRemoved, RecurrenceHookDate>;

// One row of the table. The name becomes part of the test name, so it may hold no spaces or
// punctuation. The list is compared with its order, so it must stand in the order the taps leave
// behind.
struct RecurrenceTapsCase {
    const char* name;
    RecurrenceType type;
    std::vector<RecurrenceTap> taps;
    QStringList list;
};

// A dialog that edits a recurrence: made over a calendar, it gives the list it holds now.
struct RecurrenceDialogKind {
    const char* name;
    // Called again for each case, so no dialog carries entries over from an earlier one. The clock
    // is passed as a function, which keeps the dialog on the test's time.
    std::function<QWidget*(const Calendar& calendar, std::function<QDateTime()> now)> make;
    // Casts without a check, so it may only be given a dialog made by the same row.
    std::function<QStringList(QWidget* dialog)> list;
};

// Every dialog with the recurrence control; a new one joins by adding its row here.
std::vector<RecurrenceDialogKind> recurrenceDialogKinds() {
    return {
        {"CalendarDialog",
         [](const Calendar& calendar, std::function<QDateTime()> now) -> QWidget* {
             return new CalendarDialog(calendar, {.now = std::move(now), .newUuid = [] { return u"uuid"_s; }});
         },
         [](QWidget* dialog) { return static_cast<CalendarDialog*>(dialog)->calendar().recurrenceList; }},
        {"ManageTransactionScheduleDialog",
         [](const Calendar& calendar, std::function<QDateTime()> now) -> QWidget* {
             return new ManageTransactionScheduleDialog(u"Deposit"_s, calendar, {.now = std::move(now)});
         },
         [](QWidget* dialog) {
             // The calendar is optional here. If the dialog has none, the marker text is returned,
             // so the comparison fails with a readable value instead of reading an empty optional.
             // No expected list holds that text.
             const auto& calendar = static_cast<ManageTransactionScheduleDialog*>(dialog)->calendar();
             return calendar ? calendar->recurrenceList : QStringList{u"no calendar"_s};
         }},
        {"ManageActivityScheduleDialog",
         [](const Calendar& calendar, std::function<QDateTime()> now) -> QWidget* {
             // This dialog edits an activity, so the calendar is handed over as the activity's
             // only one.
             Activity activity;
             activity.calendars = {calendar};
             return new ManageActivityScheduleDialog(activity, std::nullopt,
                                                     {.now = std::move(now), .newUuid = [] { return u"uuid"_s; }});
         },
         [](QWidget* dialog) {
             const auto& calendar = static_cast<ManageActivityScheduleDialog*>(dialog)->calendar();
             return calendar ? calendar->recurrenceList : QStringList{u"no calendar"_s};
         }},
    };
}

class RecurrenceDialogsTest : public testing_support::ScreenTest,
                              public testing::WithParamInterface<RecurrenceTapsCase> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Set before the test body makes any dialog. The date taps go through AutomationRegistry
        // and not through a widget.
        TestableWrapper::configure({.build = TestableWrapper::Build::development, .automationEnabled = true});
    }
    void TearDown() override {
        // The configuration is static and would outlast this fixture, so it is put back to the
        // defaults for the tests that follow in the same process.
        TestableWrapper::configure({});
        ScreenTest::TearDown();
    }
    // Plays one tap on the dialog. The ASSERT macros need a void function and leave only this one:
    // after a failed tap the test still plays the remaining taps and compares the list.
    void tap(QWidget* dialog, const RecurrenceTap& tap) {
        auto* editor = dialog->findChild<RecurrenceEditor*>();
        ASSERT_NE(editor, nullptr);
        if (const auto* toggle = std::get_if<RecurrenceToggle>(&tap)) {
            ASSERT_NE(editor->grid(), nullptr);
            // Looked up at the moment of the tap, because which entries the grid offers may depend
            // on earlier taps. An annual case therefore chooses the month before it toggles a day
            // in it.
            DayToggle* button = editor->grid()->toggle(toggle->entry);
            ASSERT_NE(button, nullptr) << toggle->entry.toStdString();
            click(*button);
        } else if (const auto* month = std::get_if<RecurrenceMonth>(&tap)) {
            auto* dropdown = dialog->findChild<InputDropdownField<MonthType>*>(RecurrenceEditor::monthId());
            ASSERT_NE(dropdown, nullptr);
            dropdown->choose(MonthTypeExt::number(month->month));
        } else if (const auto* chip = std::get_if<RecurrenceChipRemoved>(&tap)) {
            ASSERT_NE(editor->chips(), nullptr);
            editor->chips()->remove(chip->entry);
        } else if (const auto* date = std::get_if<RecurrenceHookDate>(&tap)) {
            // The value is addressed by id alone, with no reference to the dialog. Nothing is
            // asserted here, so a case can send text that is not a date and let the final list
            // show that it added nothing.
            AutomationRegistry::setValue(RecurrenceEditor::addDateId(), date->text);
        }
    }
};

TEST_P(RecurrenceDialogsTest, TheSameTapsWriteTheSameList) {
    // The last argument leaves the recurrence list empty, so whatever the dialog holds at the end
    // came from the taps.
    const Calendar calendar(u"c1"_s, std::nullopt, platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()),
                            std::nullopt, {CalendarTimeSlot::instance()}, GetParam().type, {});
    // All dialogs run inside one test, and the trace names the one that failed. Each is closed
    // before the next is made.
    for (const RecurrenceDialogKind& kind : recurrenceDialogKinds()) {
        SCOPED_TRACE(kind.name);
        QWidget* dialog = show(kind.make(calendar, [this] { return now(); }));
        for (const RecurrenceTap& each : GetParam().taps) tap(dialog, each);
        EXPECT_EQ(kind.list(dialog), GetParam().list);
        closeWindow();
    }
}

// Tapping a chosen day again removes it, and new entries go to the end: Mon, Fri, Mon, Sun gives
// [Mon], [Mon, Fri], [Fri], [Fri, Sun]. Days of the month stay unsorted as 5, 31, 1. In the annual
// case "5-3" survives the change to April and is removed by its chip while April is chosen. Dates
// are rewritten with dashes and padded, so "1/12/2024" becomes "01-12-2024".
INSTANTIATE_TEST_SUITE_P(
    Cases, RecurrenceDialogsTest,
    testing::Values(
        RecurrenceTapsCase{"WeekdaysInTapOrder",
                           RecurrenceType::WEEKLY,
                           {RecurrenceToggle{u"Mon"_s}, RecurrenceToggle{u"Fri"_s}, RecurrenceToggle{u"Mon"_s},
                            RecurrenceToggle{u"Sun"_s}},
                           {u"Fri"_s, u"Sun"_s}},
        RecurrenceTapsCase{"DaysOfTheMonth",
                           RecurrenceType::MONTHLY,
                           {RecurrenceToggle{u"5"_s}, RecurrenceToggle{u"31"_s}, RecurrenceToggle{u"1"_s}},
                           {u"5"_s, u"31"_s, u"1"_s}},
        RecurrenceTapsCase{"DaysOfTheYearAcrossMonths",
                           RecurrenceType::ANNUALLY,
                           {RecurrenceMonth{MonthType::MARCH}, RecurrenceToggle{u"5-3"_s},
                            RecurrenceMonth{MonthType::APRIL}, RecurrenceToggle{u"5-4"_s}, RecurrenceToggle{u"6-4"_s},
                            RecurrenceChipRemoved{u"5-3"_s}},
                           {u"5-4"_s, u"6-4"_s}},
        RecurrenceTapsCase{"DatesFromTheLink",
                           RecurrenceType::NONE,
                           {RecurrenceHookDate{u"05/03/2025"_s}, RecurrenceHookDate{u"1/12/2024"_s},
                            RecurrenceHookDate{u"not a date"_s}, RecurrenceChipRemoved{u"05-03-2025"_s}},
                           {u"01-12-2024"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
