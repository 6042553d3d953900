/*
 * Checks the dialog that sets free and token time for one or more weekdays: which entries Save
 * answers, when it refuses, and how it reacts to mouse and keyboard. The fixture opens the dialog
 * from a coroutine that stores the result in answer and then sets answered. Tests act on the open
 * dialog and wait for answered before they read the answer, because an empty answer is a valid
 * result as well.
 */
#include "app/dialogs/user/avatar_allowance_time_dialog.h"

#include "app/extensions/int_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/calendar/day_toggle_grid.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/labels/status_badge.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using AllowanceEntries = AvatarAllowanceTimeDialog::Result;

class AllowanceTimeDialogTest : public mode_time_test::ModeTimeScreenTest {
protected:
    AvatarAllowanceTimeDialog* open(qint64 free, qint64 token, const QString& day) {
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame and live as long as it does, while captures would vanish with
        // the temporary lambda at the end of this statement. The coroutine keeps running after its
        // task object is dropped.
        auto running = [](AllowanceTimeDialogTest* self, qint64 f, qint64 t, QString key) -> QCoro::Task<void> {
            auto task = AvatarAllowanceTimeDialog::open(&self->page(), f, t, std::move(key));
            self->answer = co_await std::move(task);
            // Set after the answer is stored, so whoever sees the flag can read the answer.
            self->answered = true;
        }(this, free, token, day);
        (void)running;
        dialog = openLayer<AvatarAllowanceTimeDialog>();
        return dialog;
    }
    // Returns null both for a button that does not exist and for one that is hidden; the tests
    // treat the two alike.
    QWidget* button(const QString& id) {
        for (QWidget* w : dialog->findChildren<QWidget*>(id))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A click toggles the day, so ticking a day that is already on takes it off.
    void tick(const QString& day) {
        QWidget* toggle = dialog->findChild<QWidget*>(AvatarAllowanceTimeDialog::dayButtonId(day));
        ASSERT_NE(toggle, nullptr) << day.toStdString();
        click(*toggle);
    }
    void save() {
        QWidget* submit = button(u"tid_dialog_submit"_s);
        ASSERT_NE(submit, nullptr);
        click(*submit);
        testing_support::drainEvents();
    }
    DurationField* field(const QString& key) {
        return dialog->findChild<DurationField*>(u"avatar_alowance_time_dialog::"_s + key);
    }

    AvatarAllowanceTimeDialog* dialog = nullptr;
    bool answered = false;
    std::optional<AllowanceEntries> answer;
};

// What Save answers after the days were ticked in turn: one entry per ticked day, in the
// order they were ticked, each with the same pair; more than 24 hours answers nothing.
struct AllowanceDialogCase {
    const char* name;
    qint64 free;
    qint64 token;
    // Already ticked when the dialog opens; the clicks in ticks come on top of it.
    QString day;
    QStringList ticks;
    std::optional<AllowanceEntries> expected;  // none: refused with the error
};

// googletest finds this overload by the argument's type and prints the case's name; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const AllowanceDialogCase& c, std::ostream* os) { *os << c.name; }

class AllowanceDialogCases : public AllowanceTimeDialogTest, public testing::WithParamInterface<AllowanceDialogCase> {};

TEST_P(AllowanceDialogCases, SaveAnswersTheTickedDaysInTickingOrder) {
    const AllowanceDialogCase& c = GetParam();
    ASSERT_NE(open(c.free, c.token, c.day), nullptr);
    for (const QString& day : c.ticks) tick(day);
    save();
    if (c.expected) {
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, *c.expected);
    } else {
        // Gives a wrongly accepted Save the time to answer before the test claims that it did not.
        testing_support::drainEvents();
        EXPECT_FALSE(answered);
        EXPECT_TRUE(anyLayerOpen());
        auto* badge = dialog->findChild<StatusBadge*>(u"tid_allowance_error_msg"_s);
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(dialog->errorText(), locText(u"avatar_alowance_time_dialog"_s, u"error_more_then_24_hours"_s));
    }
}

// The limit is 86400 seconds: 86340 + 60 meets it exactly and passes, 86340 + 120 = 86460 is
// refused. In the second case the days go from tue to tue, sat, then to sat alone, and end as sat,
// tue, because a day ticked again joins at the end. A negative token time is raised to 0 and does
// not shorten the free time.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllowanceDialogCases,
    testing::Values(
        AllowanceDialogCase{"TuesdayThenWeekend",
                            3600,
                            7200,
                            u"tue"_s,
                            {u"sat"_s, u"sun"_s},
                            AllowanceEntries{{u"tue"_s, 3600, 7200}, {u"sat"_s, 3600, 7200}, {u"sun"_s, 3600, 7200}}},
        AllowanceDialogCase{"UntickedAndTickedAgainGoesLast",
                            3600,
                            7200,
                            u"tue"_s,
                            {u"sat"_s, u"tue"_s, u"tue"_s},
                            AllowanceEntries{{u"sat"_s, 3600, 7200}, {u"tue"_s, 3600, 7200}}},
        AllowanceDialogCase{"ExactlyADayIsAccepted", 86340, 60, u"mon"_s, {}, AllowanceEntries{{u"mon"_s, 86340, 60}}},
        AllowanceDialogCase{"AMinuteOverADayIsRefused", 86340, 120, u"mon"_s, {}, std::nullopt},
        AllowanceDialogCase{
            "NegativeTokenTimeStartsAtZero", 3600, -1800, u"fri"_s, {}, AllowanceEntries{{u"fri"_s, 3600, 0}}}),
    [](const testing::TestParamInfo<AllowanceDialogCase>& info) { return std::string(info.param.name); });

TEST_F(AllowanceTimeDialogTest, TheErrorStaysUntilASavePassesAndAPickedTimeCounts) {
    // 86340 + 120 is one minute over a day, so the first Save must fail.
    ASSERT_NE(open(86340, 120, u"wed"_s), nullptr);
    save();
    ASSERT_TRUE(dialog->errorText());
    // Changing a field does not clear the message …
    field(u"token_time"_s)->openPicker();
    // Zero hours and one minute, which brings the sum down to exactly 86400 and makes the next
    // Save valid.
    pickTime({0, 1});
    EXPECT_EQ(dialog->tokenSeconds(), 60);
    EXPECT_TRUE(dialog->errorText());
    EXPECT_NE(dialog->findChild<StatusBadge*>(u"tid_allowance_error_msg"_s), nullptr);
    EXPECT_FALSE(answered);
    // … a Save that passes does.
    save();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (AllowanceEntries{{u"wed"_s, 86340, 60}}));
}

TEST_F(AllowanceTimeDialogTest, WithNoDayTickedOnlyTheCloseIconIsLeftAndItAnswersNothing) {
    ASSERT_NE(open(3600, 0, u"thu"_s), nullptr);
    // Checked while a day is still ticked, so that its absence further down is shown to come from
    // the unticking.
    EXPECT_NE(button(u"tid_dialog_cancel"_s), nullptr);
    tick(u"thu"_s);
    EXPECT_TRUE(dialog->days().isEmpty());
    EXPECT_EQ(button(u"tid_dialog_cancel"_s), nullptr);
    EXPECT_EQ(button(u"tid_dialog_submit"_s), nullptr);
    // Enter presses nothing.
    QTest::keyClick(dialog, Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_FALSE(answered);
    click(*button(u"tid_close"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    // The dialog has finished, but with no result, which is what tells closing from saving.
    EXPECT_FALSE(answer);
}

TEST_F(AllowanceTimeDialogTest, DayButtonsAreNamedByTheirDayAndSpaceTicksTheFocusedOne) {
    ASSERT_NE(open(3600, 3600, u"mon"_s), nullptr);
    QWidget* tuesday = dialog->findChild<QWidget*>(AvatarAllowanceTimeDialog::dayButtonId(u"tue"_s));
    ASSERT_NE(tuesday, nullptr);
    EXPECT_EQ(AvatarAllowanceTimeDialog::dayButtonId(u"tue"_s), u"tid_checkboxTuple{first: T, second: tue}"_s);
    EXPECT_EQ(tuesday->accessibleName(), locText(u"app_constants"_s, u"tuesday"_s));
    auto* grid = dialog->findChild<DayToggleGrid*>();
    ASSERT_NE(grid, nullptr);
    // The keys below go to whichever widget has the focus, so the starting point has to be fixed
    // first. Right moves the focus from Monday to Tuesday without ticking anything, and Space then
    // ticks Tuesday.
    grid->toggle(u"mon"_s)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    testing_support::drainEvents();
    // Monday was ticked from the start, so Tuesday comes after it.
    EXPECT_EQ(dialog->days(), (QStringList{u"mon"_s, u"tue"_s}));
}

}  // namespace
