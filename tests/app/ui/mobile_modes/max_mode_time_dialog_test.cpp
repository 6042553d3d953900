/*
 * Drives the dialog that gives one time limit to several weekdays at once, using simulated clicks
 * and keys. A case opens it with a limit in seconds and a starting day, changes the days or the
 * time, then ends it by saving, with Escape or with the X. The coroutine that open() starts stores
 * the outcome in answer and then raises answered. A save yields pairs of day and seconds, while
 * any other close leaves answer empty.
 */
#include "app/ui/mobile_modes/dialogs/max_mode_time_dialog.h"
#include "app/extensions/int_extensions.h"
#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/widget/fields/duration_field.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MaxModeTimeDialogTest : public mode_time_test::ModeTimeScreenTest {
protected:
    MaxModeTimeDialog* open(qint64 limit, const QString& day) {
        // Fixture, limit and day are parameters rather than captures: a coroutine keeps its
        // parameters in its own frame, but captures live in the lambda object, which is gone once
        // this statement ends.
        auto running = [](MaxModeTimeDialogTest* self, qint64 seconds, QString key) -> QCoro::Task<void> {
            auto task = MaxModeTimeDialog::open(&self->page(), seconds, std::move(key));
            self->answer = co_await std::move(task);
            self->answered = true;
        }(this, limit, day);
        (void)running;
        return openLayer<MaxModeTimeDialog>();
    }
    DurationField* field(MaxModeTimeDialog* dialog) {
        return dialog->findChild<DurationField*>(u"max_mode_time_dialog::limit_label"_s);
    }
    QWidget* save(MaxModeTimeDialog* dialog) {
        // Null means that no submit button is visible, which is how a dialog that cannot be saved
        // shows itself here.
        for (QWidget* w : dialog->findChildren<QWidget*>(u"tid_dialog_submit"_s))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // Tells a dialog that closed without an answer from one that is still open; answer is empty in
    // both cases.
    bool answered = false;
    std::optional<MaxModeTimeDialog::Result> answer;
};

TEST_F(MaxModeTimeDialogTest, APickedTimeGoesToEveryChosenDayInTheOrderChosen) {
    MaxModeTimeDialog* dialog = open(7200, u"wed"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog)->text(), IntExtensions::formatSecondsToHm(7200));
    click(*dialog->findChild<WeekdayToggles*>()->toggle(u"mon"_s));
    field(dialog)->openPicker();
    pickTime({1, 30});
    // 1 h 30 min is 90 * 60 = 5400 seconds, and it replaces the 7200 given at opening.
    EXPECT_EQ(dialog->limit(), 5400);
    EXPECT_EQ(field(dialog)->text(), IntExtensions::formatSecondsToHm(5400));
    ASSERT_NE(save(dialog), nullptr);
    click(*save(dialog));
    ASSERT_TRUE(answer);
    // Wednesday comes first because it was chosen at opening; Monday was added by the click, and
    // the week's own order plays no part.
    EXPECT_EQ(*answer, (MaxModeTimeDialog::Result{{u"wed"_s, 5400}, {u"mon"_s, 5400}}));
}

struct MaxModeTimeCase {
    const char* name;
    qint64 given;
    std::optional<TimeOfDay> picked;  // none: saved without picking
    qint64 saved;
};

class MaxModeTimeValueTest : public MaxModeTimeDialogTest, public testing::WithParamInterface<MaxModeTimeCase> {};

TEST_P(MaxModeTimeValueTest, ShowsAndAnswersTheLimit) {
    MaxModeTimeDialog* dialog = open(GetParam().given, u"sat"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog)->text(), IntExtensions::formatSecondsToHm(GetParam().given));
    if (GetParam().picked) {
        field(dialog)->openPicker();
        pickTime(*GetParam().picked);
    }
    EXPECT_EQ(field(dialog)->text(), IntExtensions::formatSecondsToHm(GetParam().saved));
    QTest::keyClick(dialog, Qt::Key_Return);  // Enter saves
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (MaxModeTimeDialog::Result{{u"sat"_s, GetParam().saved}}));
}

// The edges of a day are kept apart: 86400 stays a full day when untouched, while picking 0:00
// over 7200 saves 0, not 86400.
INSTANTIATE_TEST_SUITE_P(Cases, MaxModeTimeValueTest,
                         testing::Values(MaxModeTimeCase{"Untouched", 5400, std::nullopt, 5400},
                                         MaxModeTimeCase{"WholeDayShowsTwentyFourHours", 86400, std::nullopt, 86400},
                                         MaxModeTimeCase{"MidnightIsNoTimeAtAll", 7200, TimeOfDay{0, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaxModeTimeDialogTest, NoDayChosenMeansNoSaveAndClosingAnswersNothing) {
    MaxModeTimeDialog* dialog = open(7200, u"wed"_s);
    ASSERT_NE(dialog, nullptr);
    // Wednesday is the one chosen day, so this click takes it away and leaves none.
    click(*dialog->findChild<WeekdayToggles*>()->toggle(u"wed"_s));
    EXPECT_EQ(save(dialog), nullptr);
    QTest::keyClick(dialog, Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_FALSE(answered);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
    // The X closes without an answer too.
    answered = false;
    // The flag is lowered before this second opening; otherwise the wait below would end at once
    // on what Escape left behind.
    dialog = open(7200, u"wed"_s);
    ASSERT_NE(dialog, nullptr);
    click(*dialog->findChild<QWidget*>(u"tid_close"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
}

}  // namespace
