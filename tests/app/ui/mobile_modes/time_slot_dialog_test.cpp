/*
 * Checks how time slots are merged and how the dialog that edits them opens, saves and closes. The
 * merge tests call the static merge function with plain lists of windows. The others open the
 * dialog over a page, work it by clicks, keys and a few direct calls, and then read what it
 * answered. The shared fixture runs the dialog in a coroutine, so a test first holds the open
 * dialog and later finds the outcome in `answer` and `answered`. The parameterised dialog tests
 * derive from that fixture and use the same helpers.
 */
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"

#include "app/extensions/date_time_extensions.h"
#include "app/constants/app_constants.h"
#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/time_field.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mode_time_test::modeTimeSlotsText;
using mode_time_test::modeTimeSlot;

namespace {

// ---- The merge -------------------------------------------------------------------------

struct TimeSlotMergeCase {
    // Becomes the last part of the test's name, so it has to be unique in its list and hold only
    // characters GoogleTest accepts there.
    const char* name;
    std::vector<std::pair<QString, QString>> given;  // start, end; all on Monday
    // Compared element by element, so the order counts as well as the text: the merge must return
    // its slots sorted by start.
    std::vector<QString> merged;
};

class TimeSlotMergeTest : public testing::TestWithParam<TimeSlotMergeCase> {};

// Every window is built with the text "school", so an empty name on a result can only come from
// the merge itself.
TEST_P(TimeSlotMergeTest, JoinsWindowsThatOverlapOrTouchAndKeepsTheirTexts) {
    std::vector<TimeSlot> given;
    for (const auto& [start, end] : GetParam().given) given.push_back(modeTimeSlot({u"mon"_s}, start, end, u"school"_s));
    const std::vector<TimeSlot> merged = TimeSlotDialog::mergeOverlappingTimeSlots(given);
    EXPECT_EQ(modeTimeSlotsText(merged), GetParam().merged);
    // A slot made of two has no name; a slot that stood alone keeps its own.
    for (const TimeSlot& s : merged) {
        // A result counts as alone when its start and end equal those of one given window. In
        // ContainedWindow the result 08:00-18:00 equals the first window, so its name is not
        // tested; in TouchingWindows 06:00-18:00 equals neither, so its name must be empty.
        const bool alone = std::any_of(GetParam().given.begin(), GetParam().given.end(),
                                       [&](const auto& g) { return g.first == s.startTime && g.second == s.endTime; });
        if (!alone) EXPECT_TRUE(s.name.isEmpty()) << s.toString().toStdString();
    }
}

// Touching is enough to join: 06-12 and 12-18 share only 12:00 and become 06-18. An end of 00:00
// counts as the close of the day, so 18-00 overlaps 06-20 and gives 06-00. An empty list gives an
// empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSlotMergeTest,
    testing::Values(TimeSlotMergeCase{"TouchingWindows",
                                      {{u"06:00:00"_s, u"12:00:00"_s}, {u"12:00:00"_s, u"18:00:00"_s}},
                                      {u"mon 06:00:00-18:00:00"_s}},
                    TimeSlotMergeCase{"OverlapThenApart",
                                      {{u"08:00:00"_s, u"10:00:00"_s},
                                       {u"09:00:00"_s, u"11:00:00"_s},
                                       {u"13:00:00"_s, u"14:00:00"_s}},
                                      {u"mon 08:00:00-11:00:00"_s, u"mon 13:00:00-14:00:00"_s}},
                    TimeSlotMergeCase{"MidnightIsTheDaysEnd",
                                      {{u"18:00:00"_s, u"00:00:00"_s}, {u"06:00:00"_s, u"20:00:00"_s}},
                                      {u"mon 06:00:00-00:00:00"_s}},
                    TimeSlotMergeCase{"ContainedWindow",
                                      {{u"08:00:00"_s, u"18:00:00"_s}, {u"09:00:00"_s, u"10:00:00"_s}},
                                      {u"mon 08:00:00-18:00:00"_s}},
                    TimeSlotMergeCase{"ApartAndUnsorted",
                                      {{u"13:00:00"_s, u"14:00:00"_s}, {u"08:00:00"_s, u"09:00:00"_s}},
                                      {u"mon 08:00:00-09:00:00"_s, u"mon 13:00:00-14:00:00"_s}},
                    TimeSlotMergeCase{"Nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On one day 08-10 and 09-11 would join to 08-11, so the two results here show that windows are
// compared only within the same day.
TEST(TimeSlotMerge, WindowsOnDifferentDaysStayApart) {
    const std::vector<TimeSlot> merged = TimeSlotDialog::mergeOverlappingTimeSlots(
        {modeTimeSlot({u"mon"_s}, u"08:00:00"_s, u"10:00:00"_s), modeTimeSlot({u"tue"_s}, u"09:00:00"_s, u"11:00:00"_s)});
    EXPECT_EQ(modeTimeSlotsText(merged), (std::vector<QString>{u"mon 08:00:00-10:00:00"_s, u"tue 09:00:00-11:00:00"_s}));
}

// ---- The dialog --------------------------------------------------------------------------

class TimeSlotDialogTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // Opens the dialog as the tab does; `answer` is set when it closes.
    TimeSlotDialog* open(std::vector<TimeSlot> slots, const QString& day = u"mon"_s) {
        // The lambda captures nothing and takes all it needs as parameters, because a coroutine
        // copies its parameters into its own frame. Captures would live in the temporary lambda,
        // which is gone after this statement while the coroutine still waits for the dialog.
        auto running = [](TimeSlotDialogTest* self, std::vector<TimeSlot> given, QString key) -> QCoro::Task<void> {
            auto task =
                TimeSlotDialog::open(&self->page(), std::move(given), std::move(key), {.now = self->clockNow()});
            // Stored before `answered` is set, so whoever waits for the flag can read the result
            // at once.
            self->answer = co_await std::move(task);
            self->answered = true;
        }(this, std::move(slots), day);
        (void)running;
        // The coroutine has run up to its co_await by now, so the dialog is already on screen and
        // can be looked up. It resumes only when the dialog closes.
        return openLayer<TimeSlotDialog>();
    }
    // Several widgets can carry the same name while only one is shown, so a plain findChild might
    // return a hidden one. Null means that none is visible, which the tests also use to prove that
    // something is absent.
    QWidget* visibleChild(TimeSlotDialog* dialog, const QString& name) {
        for (QWidget* w : dialog->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A failed ASSERT leaves only this helper and not the test, so callers check `answered` or
    // `answer` afterwards.
    void pressSave(TimeSlotDialog* dialog) {
        QWidget* save = visibleChild(dialog, u"tid_dialog_submit"_s);
        ASSERT_NE(save, nullptr);
        click(*save);
    }
    QString title(TimeSlotDialog* dialog) { return dialog->findChild<QLabel*>(u"dialog_headless_title"_s)->text(); }

    // Set however the dialog closes, and still false after a refused save.
    bool answered = false;
    // Empty while the dialog is open and also after it was dismissed; only together with
    // `answered` can the two be told apart.
    std::optional<TimeSlotDialog::Result> answer;
};

TEST_F(TimeSlotDialogTest, ADayWithoutSlotsOpensToAddAndItsLinkAddsSixToTen) {
    TimeSlotDialog* dialog = open({});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(title(dialog), locText(u"time_slot_dialog"_s, u"dialog_title_add"_s));
    EXPECT_EQ(dialog->availability(), TimeSlotAvailability::TIME_RANGE);
    EXPECT_NE(visibleChild(dialog, u"time_slot_dialog::not_available_at_selected_days"_s), nullptr);
    QWidget* add = visibleChild(dialog, u"time_slot_dialog::add_item"_s);
    ASSERT_NE(add, nullptr);
    click(*add);
    // The text starts with a space because a slot has no days while it is being edited. Saving
    // stamps them on, which turns it into "mon 06:00:00-22:00:00" below.
    EXPECT_EQ(modeTimeSlotsText(dialog->timeSlots()), std::vector<QString>{u" 06:00:00-22:00:00"_s});
    EXPECT_EQ(visibleChild(dialog, u"time_slot_dialog::not_available_at_selected_days"_s), nullptr);
    // The link that adds a slot has one name while the list is empty and another once a slot is
    // there.
    EXPECT_NE(visibleChild(dialog, u"time_slot_dialog::add_one_more_item"_s), nullptr);
    EXPECT_NE(visibleChild(dialog, u"time_slot_start_0"_s), nullptr);
    pressSave(dialog);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->days, QStringList{u"mon"_s});
    EXPECT_EQ(modeTimeSlotsText(answer->slots), std::vector<QString>{u"mon 06:00:00-22:00:00"_s});
}

TEST_F(TimeSlotDialogTest, SavesMergedSlotsStampedWithTheDaysInTheOrderTheyWereChosen) {
    // The two windows meet at 12:00 and have different texts, so the saved slot must be one window
    // with neither of them.
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"06:00:00"_s, u"12:00:00"_s, u"morning"_s),
                                   modeTimeSlot({u"mon"_s}, u"12:00:00"_s, u"18:00:00"_s, u"afternoon"_s)});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(title(dialog), locText(u"time_slot_dialog"_s, u"dialog_title_edit"_s));
    auto* toggles = dialog->findChild<WeekdayToggles*>();
    // Monday is already chosen because the dialog was opened for it; these clicks add to it and do
    // not replace it.
    click(*toggles->toggle(u"tue"_s));
    click(*toggles->toggle(u"wed"_s));
    EXPECT_TRUE(toggles->toggle(u"wed"_s)->isChecked());
    pressSave(dialog);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->days, (QStringList{u"mon"_s, u"tue"_s, u"wed"_s}));
    ASSERT_EQ(answer->slots.size(), 1u);
    EXPECT_EQ(modeTimeSlotsText(answer->slots), std::vector<QString>{u"mon,tue,wed 06:00:00-18:00:00"_s});
    EXPECT_TRUE(answer->slots.front().name.isEmpty());
}

TEST_F(TimeSlotDialogTest, TwentyFourHoursIsOneAllDaySlotAndBackToRangesLeavesNone) {
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"08:00:00"_s, u"12:00:00"_s)});
    ASSERT_NE(dialog, nullptr);
    auto* availability = dialog->findChild<InputDropdownField<TimeSlotAvailability>*>();
    ASSERT_NE(availability, nullptr);
    // The argument is a position in the dropdown: 1 is the 24 hours choice and 0 the time ranges.
    availability->choose(1);
    EXPECT_EQ(dialog->availability(), TimeSlotAvailability::AVAILABLE_24_HOURS);
    // A whole day is held as a single slot from midnight to midnight, and it takes the place of
    // the 08:00-12:00 slot.
    EXPECT_EQ(modeTimeSlotsText(dialog->timeSlots()), std::vector<QString>{u" 00:00:00-00:00:00"_s});
    EXPECT_EQ(visibleChild(dialog, u"time_slot_start_0"_s), nullptr);
    EXPECT_EQ(visibleChild(dialog, u"time_slot_dialog::add_one_more_item"_s), nullptr);
    // Going back does not restore the 08:00-12:00 slot that was there before; the list starts out
    // empty.
    availability->choose(0);
    EXPECT_TRUE(dialog->timeSlots().empty());
    EXPECT_NE(visibleChild(dialog, u"time_slot_dialog::not_available_at_selected_days"_s), nullptr);
    EXPECT_NE(visibleChild(dialog, u"time_slot_dialog::add_item"_s), nullptr);
    availability->choose(1);
    pressSave(dialog);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->slots.size(), 1u);
    EXPECT_TRUE(answer->slots.front().isAllDay());
    EXPECT_EQ(answer->slots.front().days, QStringList{u"mon"_s});
}

TEST_F(TimeSlotDialogTest, AnAllDaySlotOpensAsTwentyFourHours) {
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"00:00:00"_s, u"00:00:00"_s)});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->availability(), TimeSlotAvailability::AVAILABLE_24_HOURS);
    // The dropdown is checked apart from the dialog's own state, since the two could disagree when
    // the choice is derived from the slots on opening.
    EXPECT_EQ(dialog->findChild<InputDropdownField<TimeSlotAvailability>*>()->currentValue(),
              TimeSlotAvailability::AVAILABLE_24_HOURS);
    EXPECT_EQ(visibleChild(dialog, u"time_slot_start_0"_s), nullptr);
}

TEST_F(TimeSlotDialogTest, SavingWithNoSlotLeftAnswersTheDaysAlone) {
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"08:00:00"_s, u"12:00:00"_s)});
    ASSERT_NE(dialog, nullptr);
    click(*visibleChild(dialog, u"time_slot_delete_0"_s));
    EXPECT_NE(visibleChild(dialog, u"time_slot_dialog::not_available_at_selected_days"_s), nullptr);
    pressSave(dialog);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->days, QStringList{u"mon"_s});
    // An empty list with days is a real answer, unlike a dismissal, which leaves `answer` itself
    // empty. The caller can thus tell a day cleared of slots from a dialog that was left.
    EXPECT_TRUE(answer->slots.empty());
}

// One start and end to set on the first slot, as hour and minute, and whether Save should then
// accept them.
struct TimeSlotEndCase {
    const char* name;
    TimeOfDay start;
    TimeOfDay end;
    bool saved;
};

// The parameter comes in through WithParamInterface because the fixture already is a GoogleTest
// test; TestWithParam would bring in a second Test base.
class TimeSlotEndTest : public TimeSlotDialogTest, public testing::WithParamInterface<TimeSlotEndCase> {};

TEST_P(TimeSlotEndTest, AnEndMustFollowItsStartAndMidnightAlwaysDoes) {
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"06:00:00"_s, u"22:00:00"_s)});
    ASSERT_NE(dialog, nullptr);
    // Three of the cases move the start to 22:00, which is the slot's present end, so the slot has
    // no length until the new end is picked.
    dialog->setStart(0, GetParam().start);
    // The end is picked as the parent does: through the field's picker.
    auto* end = dialog->findChild<TimeField*>(u"time_slot_end_0"_s);
    ASSERT_NE(end, nullptr);
    end->openPicker();
    pickTime(GetParam().end);
    // The picked end reaches the slot even when it is wrong: 21:00 after a start of 22:00 is
    // stored as 21:00:00 and is refused only on Save.
    EXPECT_EQ(dialog->timeSlots().front().endTime, TimeOfDayExtensions::formatWithSeconds(GetParam().end));
    // Fields are checked on Save, not while the parent edits.
    EXPECT_FALSE(end->inputField()->isInError());
    pressSave(dialog);
    EXPECT_EQ(answered, GetParam().saved);
    if (GetParam().saved) {
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->slots.size(), 1u);
        EXPECT_EQ(answer->slots.front().endTime, TimeOfDayExtensions::formatWithSeconds(GetParam().end));
    } else {
        // A refused save marks the end field and leaves the dialog open with its values, so the
        // time can still be corrected.
        EXPECT_EQ(end->inputField()->shownError(), locText(u"app_constants"_s, u"error_message_compare_time"_s));
        EXPECT_FALSE(dialog->closed());
        grab(window(), u"time_slot_dialog_refused"_s);
    }
}

// The end must be strictly later: 22:00 to 22:00 is refused, while 08:00 to 08:01 passes. Midnight
// is the exception, for 00:00 is the smallest time of day and yet is accepted after 22:00.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSlotEndTest,
                         testing::Values(TimeSlotEndCase{"MidnightAfterTenPm", {22, 0}, {0, 0}, true},
                                         TimeSlotEndCase{"NinePmAfterTenPm", {22, 0}, {21, 0}, false},
                                         TimeSlotEndCase{"EqualToTheStart", {22, 0}, {22, 0}, false},
                                         TimeSlotEndCase{"OneMinuteLater", {8, 0}, {8, 1}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeSlotDialogTest, WithNoDayChosenThereIsNoSaveAndEnterDoesNothing) {
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"08:00:00"_s, u"12:00:00"_s)});
    ASSERT_NE(dialog, nullptr);
    auto* toggles = dialog->findChild<WeekdayToggles*>();
    click(*toggles->toggle(u"mon"_s));
    EXPECT_TRUE(dialog->days().isEmpty());
    EXPECT_EQ(visibleChild(dialog, u"tid_dialog_submit"_s), nullptr);
    // The key goes to the dialog itself, so hiding the button is not enough; the keyboard way to
    // save has to be closed too.
    QTest::keyClick(dialog, Qt::Key_Return);
    // Lets a save that was wrongly started run to its end, since otherwise `answered` could be
    // false merely because it was read too early.
    testing_support::drainEvents();
    EXPECT_FALSE(answered);
    click(*toggles->toggle(u"fri"_s));
    EXPECT_NE(visibleChild(dialog, u"tid_dialog_submit"_s), nullptr);
    QTest::keyClick(dialog, Qt::Key_Return);
    testing_support::drainEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->days, QStringList{u"fri"_s});
    // The slot came in on Monday and leaves on Friday: its days are replaced by the chosen ones on
    // saving, and the old day is not kept.
    EXPECT_EQ(modeTimeSlotsText(answer->slots), std::vector<QString>{u"fri 08:00:00-12:00:00"_s});
}

enum class TimeSlotDismissBy { escape, closeIcon, cancel };

class TimeSlotDismissTest : public TimeSlotDialogTest, public testing::WithParamInterface<TimeSlotDismissBy> {};

TEST_P(TimeSlotDismissTest, ClosingWithoutSavingAnswersNothing) {
    TimeSlotDialog* dialog = open({modeTimeSlot({u"mon"_s}, u"08:00:00"_s, u"12:00:00"_s)});
    ASSERT_NE(dialog, nullptr);
    // Makes a change that is not saved, so that each way of closing has something to throw away.
    dialog->addSlot();
    switch (GetParam()) {
    case TimeSlotDismissBy::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
    case TimeSlotDismissBy::closeIcon: click(*visibleChild(dialog, u"tid_close"_s)); break;
    case TimeSlotDismissBy::cancel: click(*visibleChild(dialog, u"tid_dialog_cancel"_s)); break;
    }
    // Waiting for the flag proves that the dialog has really closed; without it the empty `answer`
    // below would also hold for one still open.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
}

INSTANTIATE_TEST_SUITE_P(Ways, TimeSlotDismissTest,
                         testing::Values(TimeSlotDismissBy::escape, TimeSlotDismissBy::closeIcon,
                                         TimeSlotDismissBy::cancel));

TEST_F(TimeSlotDialogTest, TheWeekdaysAreOneTabStopMovedByArrowsAndToggledBySpace) {
    TimeSlotDialog* dialog = open({}, u"wed"_s);
    ASSERT_NE(dialog, nullptr);
    auto* toggles = dialog->findChild<WeekdayToggles*>();
    // The opened day is where Tab enters the group; the other days are off the tab chain.
    WeekdayToggle* wednesday = toggles->toggle(u"wed"_s);
    EXPECT_EQ(toggles->tabStop(), wednesday);
    // Counts the toggles that Tab can reach, because tabStop() alone would not show a second one
    // left in the chain.
    int tabStops = 0;
    for (WeekdayToggle* toggle : toggles->findChildren<WeekdayToggle*>())
        if (toggle->focusPolicy() & Qt::TabFocus) ++tabStops;
    EXPECT_EQ(tabStops, 1);
    // Named by the whole weekday, with the short name on the face and in the test id.
    EXPECT_EQ(wednesday->accessibleName(), AppConstants::DAYS_FULL_MODES().at(2));
    EXPECT_EQ(wednesday->objectName(),
              u"tid_checkboxTuple{first: "_s + locText(u"app_constants"_s, u"wed"_s) + u", second: wed}"_s);
    wednesday->setFocus(Qt::TabFocusReason);
    // An arrow moves the focus and the tab stop but chooses nothing; Thursday joins the days only
    // with the Space below.
    QTest::keyClick(wednesday, Qt::Key_Right);
    WeekdayToggle* thursday = toggles->toggle(u"thu"_s);
    EXPECT_TRUE(thursday->hasFocus());
    EXPECT_EQ(toggles->tabStop(), thursday);
    QTest::keyClick(thursday, Qt::Key_Space);
    testing_support::drainEvents();
    EXPECT_EQ(dialog->days(), (QStringList{u"wed"_s, u"thu"_s}));
    EXPECT_TRUE(thursday->isChecked());
    // End jumps to Sunday, the last day. From there Right wraps round to Monday, and Left from
    // Monday wraps back to Sunday.
    QTest::keyClick(thursday, Qt::Key_End);
    EXPECT_TRUE(toggles->toggle(u"sun"_s)->hasFocus());
    QTest::keyClick(toggles->toggle(u"sun"_s), Qt::Key_Right);
    EXPECT_TRUE(toggles->toggle(u"mon"_s)->hasFocus());
    QTest::keyClick(toggles->toggle(u"mon"_s), Qt::Key_Left);
    EXPECT_TRUE(toggles->toggle(u"sun"_s)->hasFocus());
}

}  // namespace
