/*
 * Drives the confirm, action, message and text dialogs the way a user would, by clicks and keys,
 * inside a test window. open() shows a dialog and hands back an answer that stays empty until the
 * dialog is left, so the tests check both what closes a dialog and what does not. Countdowns run
 * on a fake clock: a test first advances the time and then calls tick(), because a tick alone
 * changes nothing. Answers that pass through coroutines need the event loop to run before they can
 * be read.
 */
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/actions_dialog.h"
#include "app/widget/dialogs/enter_text_dialog.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/dialogs/new_confirm_dialog.h"
#include "app/widget/dialogs/ok_cancel_dialog.h"
#include "app/widget/dialogs/unlocked_goal_sent_dialog.h"
#include "app/widget/theme/button_styles.h"
#include "platform/core/callback_awaiter.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ConfirmDialogs : public DialogTestWindow {
protected:
    ProgressButton& submit(const QString& id = u"tid_dialog_submit"_s) {
        // The cast is to a reference, so a button of another class throws and fails the test
        // instead of yielding null.
        return dynamic_cast<ProgressButton&>(get(id));
    }
    // One second on the fake clock and the timer's tick.
    void second(MobileConfirmDialog& dialog) {
        // The clock has to move before the tick, since the tick looks at how much time went by.
        advance(1s);
        dialog.tick();
        testing_support::drainEvents();
    }
};

// Each kind at a countdown of 10 and of 0: the label, whether submit waits, and the
// label once the countdown is over.
struct ConfirmKindCase {
    // Empty stands for a dialog given no kind, which must show OK.
    std::optional<ConfirmDialogSubmitType> type;
    int delay;
    LocKey label;
    // Whether the kind holds submit back during a countdown; with a delay of 0 even a waiting kind
    // is ready at once.
    bool waits;
};

class ConfirmKindTest : public ConfirmDialogs, public testing::WithParamInterface<ConfirmKindCase> {};

TEST_P(ConfirmKindTest, LabelAndCountdownFollowTheKind) {
    const ConfirmKindCase& c = GetParam();
    auto* dialog =
        new MobileConfirmDialog({.title = u"Remove the device?"_s, .submitType = c.type, .delaySeconds = c.delay});
    open(dialog);
    // With YES_DELAY and 10 the button shows "(10) " before its label and is disabled; with plain
    // YES and 10, or with YES_DELAY and 0, it shows the bare label and is enabled.
    const bool counting = c.waits && c.delay > 0;
    EXPECT_EQ(submit().shownText(), counting ? u"(10) "_s + c.label.text() : c.label.text());
    EXPECT_EQ(submit().isEnabled(), !counting);
    // The timer runs for every kind with a delay; only the waiting ones show it.
    EXPECT_EQ(dialog->isCounting(), c.delay > 0);
    // A delay of 0 skips the loop, so the checks below then repeat the opening state.
    for (int s = 0; s < c.delay; ++s) second(*dialog);
    EXPECT_EQ(submit().shownText(), c.label.text());
    EXPECT_TRUE(submit().isEnabled());
    EXPECT_FALSE(dialog->isCounting());
}

// Pairs each of the ten kinds with both delays, which makes 20 cases.
std::vector<ConfirmKindCase> confirmKindCases() {
    const std::vector<std::tuple<std::optional<ConfirmDialogSubmitType>, LocKey, bool>> kinds{
        {ConfirmDialogSubmitType::YES, ButtonText::YES(), false},
        {ConfirmDialogSubmitType::SEND, ButtonText::SEND(), false},
        {ConfirmDialogSubmitType::DELETE, ButtonText::DELETE(), false},
        {ConfirmDialogSubmitType::DANGER_YES, ButtonText::YES(), false},
        {ConfirmDialogSubmitType::YES_DELAY, ButtonText::YES(), true},
        {ConfirmDialogSubmitType::DELETE_DELAY, ButtonText::DELETE(), true},
        {ConfirmDialogSubmitType::LOGOUT_DELAY, ButtonText::LOGOUT(), true},
        {ConfirmDialogSubmitType::REQUEST_INDIVIDUAL_DELAY, ButtonText::REQUEST_INDIVIDUAL(), true},
        {ConfirmDialogSubmitType::DANGER_YES_DELAY, ButtonText::YES(), true},
        {std::nullopt, ButtonText::OK(), false},
    };
    std::vector<ConfirmKindCase> cases;
    for (const auto& [type, label, waits] : kinds)
        for (int delay : {10, 0}) cases.push_back({type, delay, label, waits});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConfirmKindTest, testing::ValuesIn(confirmKindCases()),
                         [](const testing::TestParamInfo<ConfirmKindCase>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so the delay is appended, as in "YES_10" and "YES_0",
                             // and an empty kind gets a word of its own.
                             const QString kind = info.param.type ? enumName(*info.param.type) : u"NONE"_s;
                             return kind.toStdString() + "_" + std::to_string(info.param.delay);
                         });

// The countdown goes 3, 2, then stays at 2 while the clock jumps back, then 1 and 0. Return is
// pressed once at 2, where it must do nothing, and once at 0, where it confirms.
TEST_F(ConfirmDialogs, AWaitingKindCountsDownOnceASecondAndCannotBeConfirmedMeanwhile) {
    auto* dialog = new MobileConfirmDialog(
        {.title = u"Delete the mode?"_s, .submitType = ConfirmDialogSubmitType::DELETE_DELAY, .delaySeconds = 3});
    auto answer = open(dialog);
    EXPECT_NE(find(u"dialog_cannot_be_undone"_s), nullptr);
    EXPECT_EQ(submit().shownText(), u"(3) "_s + ButtonText::DELETE().text());
    // A tick before a second went by changes nothing.
    dialog->tick();
    EXPECT_EQ(dialog->countdown(), 3);
    second(*dialog);
    EXPECT_EQ(submit().shownText(), u"(2) "_s + ButtonText::DELETE().text());
    // The computer's clock set back an hour: the countdown goes on from where it stood.
    advance(-std::chrono::hours(1));
    dialog->tick();
    EXPECT_EQ(dialog->countdown(), 2);
    press(Qt::Key_Return);
    second(*dialog);
    // Checked a second after the key press, so an answer that came late would be caught as well.
    EXPECT_FALSE(answer->has_value());
    second(*dialog);
    EXPECT_EQ(dialog->countdown(), 0);
    press(Qt::Key_Return);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(answer->value(), QVariant(true));
}

TEST_F(ConfirmDialogs, ACallersSubmitButtonKeepsItsLabelButStillWaits) {
    auto* dialog = new MobileConfirmDialog(
        {.title = u"Sign out?"_s,
         .submitButton = MobileConfirmDialog::ButtonDescription{u"Leave"_s, ButtonStyles::WARNING(), std::nullopt},
         .submitType = ConfirmDialogSubmitType::LOGOUT_DELAY,
         .delaySeconds = 5,
         .submitId = u"tid_confirm_delete"_s});
    open(dialog);
    // A caller's own label is shown without the "(5) " in front, although the button is disabled
    // for those five seconds.
    EXPECT_EQ(submit(u"tid_confirm_delete"_s).shownText(), u"Leave"_s);
    EXPECT_FALSE(submit(u"tid_confirm_delete"_s).isEnabled());
    // All five seconds pass before a single tick, which must catch up on them: the countdown
    // follows the clock, not the number of ticks.
    advance(5s);
    dialog->tick();
    testing_support::drainEvents();
    EXPECT_TRUE(submit(u"tid_confirm_delete"_s).isEnabled());
}

// How the dialog is left, and what `showConfirmDialog` makes of it.
struct ConfirmLeaveCase {
    const char* name;
    const char* how;  // a button's id or "escape"
    bool confirmed;
};

class ConfirmLeaveTest : public ConfirmDialogs, public testing::WithParamInterface<ConfirmLeaveCase> {};

// Exactly one of the two callbacks has to run, once, and the awaited answer must agree with it.
TEST_P(ConfirmLeaveTest, RunsConfirmOrCancelAndAnswers) {
    const ConfirmLeaveCase& c = GetParam();
    int confirms = 0;
    int cancels = 0;
    std::optional<bool> answer;
    // A lambda coroutine reads its captures from the lambda object, so the lambda is kept in a
    // named variable that outlives the coroutine.
    auto showing = [&]() -> QCoro::Task<void> {
        auto task = MobileConfirmDialog::showConfirmDialog(
            opener(), new MobileConfirmDialog({.title = u"Undo the activity?"_s, .delaySeconds = 0}),
            [&confirms]() -> QCoro::Task<void> {
                ++confirms;
                co_return;
            },
            [&cancels]() -> QCoro::Task<void> {
                ++cancels;
                co_return;
            });
        answer = co_await std::move(task);
    };
    auto running = showing();
    // Lets the dialog appear before its layer is counted and its buttons are looked up.
    testing_support::drainEvents();
    ASSERT_EQ(openLayers(), 1);
    if (QString::fromLatin1(c.how) == u"escape"_s)
        press(Qt::Key_Escape);
    else
        click(get(QString::fromLatin1(c.how)));
    // The answer is set only after the callback's coroutine and the await have finished, so the
    // counters are read after this wait.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.confirmed);
    EXPECT_EQ(confirms, c.confirmed ? 1 : 0);
    EXPECT_EQ(cancels, c.confirmed ? 0 : 1);
    EXPECT_EQ(openLayers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ConfirmLeaveTest,
                         testing::Values(ConfirmLeaveCase{"Submit", "tid_dialog_submit", true},
                                         ConfirmLeaveCase{"Cancel", "tid_dialog_cancel", false},
                                         ConfirmLeaveCase{"CloseIcon", "global::close", false},
                                         ConfirmLeaveCase{"Escape", "escape", false}),
                         [](const testing::TestParamInfo<ConfirmLeaveCase>& info) {
                             return std::string(info.param.name);
                         });

// Turning cancel off also removes the close icon and disarms Escape, which leaves submit as the
// only way out. Turning only the close icon off keeps the cancel button.
TEST_F(ConfirmDialogs, WithoutCancelOnlySubmitLeavesAndWithoutCloseCancelStays) {
    auto answer =
        open(new MobileConfirmDialog({.title = u"Account suspended"_s, .delaySeconds = 0, .showCancel = false}));
    EXPECT_EQ(find(u"tid_dialog_cancel"_s), nullptr);
    EXPECT_EQ(find(u"global::close"_s), nullptr);
    press(Qt::Key_Escape);
    EXPECT_FALSE(answer->has_value());
    // Submit holds the focus, so the one remaining way out can be reached from the keyboard.
    EXPECT_EQ(QApplication::focusWidget(), &submit());
    click(submit());
    ASSERT_TRUE(answer->has_value());

    open(new MobileConfirmDialog({.title = u"Remove the PIN?"_s, .delaySeconds = 0, .showClose = false}));
    EXPECT_NE(find(u"tid_dialog_cancel"_s), nullptr);
    EXPECT_EQ(find(u"global::close"_s), nullptr);
}

// The first run is held open, clicked again while busy, and then ends in false: the dialog stays,
// logs one line and accepts a new try. The second run ends in true and closes it, so runs ends at
// 2 despite three clicks.
TEST_F(ConfirmDialogs, ASlowSubmitKeepsTheDialogBusyAndAFailedOneLetsTheUserRetry) {
    std::function<void(bool)> release;
    bool succeed = false;
    int runs = 0;
    QStringList logged;
    auto* dialog =
        new MobileConfirmDialog({.title = u"Exchange the gems?"_s,
                                 .delaySeconds = 0,
                                 .onSubmit = [&]() -> QCoro::Task<bool> {
                                     ++runs;
                                     // Suspends the submit until the test calls release, which
                                     // stands in for a slow request. The value given to release is
                                     // dropped; succeed alone decides the outcome, and it is read
                                     // only after the wait.
                                     auto waiting = platform::awaitCallback<bool>(
                                         [&release](std::function<void(bool)> done) { release = std::move(done); });
                                     co_await std::move(waiting);
                                     co_return succeed;
                                 },
                                 .logError = [&logged](const QString& line) { logged << line; }});
    auto answer = open(dialog);
    click(submit());
    EXPECT_TRUE(submit().isBusy());
    click(submit());
    EXPECT_EQ(runs, 1);
    // Calling an empty std::function would throw, so the test first makes sure that the submit
    // really reached its wait.
    ASSERT_TRUE(release);
    release(true);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !submit().isBusy(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(logged.size(), 1);
    succeed = true;
    // The click has to come before release, because it starts the second run, which stores a new
    // callback there.
    click(submit());
    release(true);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(answer->value(), QVariant(true));
    EXPECT_EQ(runs, 2);
}

// Collects the answers of two dialogs in one list: the first is confirmed, the second is left by
// Escape after its countdown, so the list ends as true, false.
TEST_F(ConfirmDialogs, NewConfirmAnswersThroughItsCallbackAndCountsDownAPositiveDelay) {
    std::vector<bool> results;
    auto onResult = [&results](bool yes) -> QCoro::Task<void> {
        results.push_back(yes);
        co_return;
    };
    auto* now = new NewConfirmDialog({.title = u"Reset?"_s, .message = u"All rules go."_s, .onResult = onResult});
    auto answer = open(now);
    auto& yes = dynamic_cast<QPushButton&>(get(u"tid_confirm_dialog_ok"_s));
    // No delay was given, so Yes can be used at once and its label carries no number.
    EXPECT_TRUE(yes.isEnabled());
    EXPECT_EQ(yes.text(), ButtonText::YES().text());
    click(yes);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(results, std::vector<bool>{true});

    auto* waiting = new NewConfirmDialog(
        {.title = u"Reset?"_s, .message = u"All rules go."_s, .onResult = onResult, .delaySeconds = 2});
    auto second = open(waiting);
    // Looked up anew because the first dialog's button does not belong to this one.
    auto& laterYes = dynamic_cast<QPushButton&>(get(u"tid_confirm_dialog_ok"_s));
    EXPECT_FALSE(laterYes.isEnabled());
    EXPECT_EQ(laterYes.text(), u"(2) "_s + ButtonText::YES().text());
    advance(1s);
    waiting->tick();
    EXPECT_EQ(laterYes.text(), u"(1) "_s + ButtonText::YES().text());
    advance(1s);
    waiting->tick();
    EXPECT_TRUE(laterYes.isEnabled());
    // Yes is enabled by now, yet Escape still counts as a no and reaches the callback as false.
    press(Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return second->has_value(); }));
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST_F(ConfirmDialogs, ActionsCloseFirstAndCloseIsAlwaysThere) {
    int runs = 0;
    auto answer = open(new ActionsDialog(u"File"_s, {{u"Download"_s, [&runs] { ++runs; }}, {u"Nothing"_s, nullptr}}));
    // The action buttons share one id, so they are fetched as a list and told apart by their
    // order.
    const auto actions = window().popupOverlay()->findChildren<QPushButton*>(u"tid_btn_action_dialog"_s);
    ASSERT_EQ(actions.size(), 2);
    // This action has no callback; the click must still close the dialog and must not call the
    // empty function.
    click(*actions.at(1));
    EXPECT_TRUE(answer->has_value());
    EXPECT_EQ(runs, 0);
    // Without actions the dialog still needs a way out, which its close button gives.
    auto empty = open(new ActionsDialog(u"Empty"_s, {}));
    EXPECT_EQ(openLayers(), 1);
    // The text is read through Qt's property system, which works on a plain widget reference
    // without a cast to the button's class.
    EXPECT_EQ(get(u"tid_btn_close_action_dialog"_s).property("text").toString(), u"Close"_s);
    click(get(u"tid_btn_close_action_dialog"_s));
    EXPECT_TRUE(empty->has_value());
}

// Despite the class name there is no cancel button, and Escape does not answer either, so OK is
// the only way out tried here that works.
TEST_F(ConfirmDialogs, OkCancelHasOnlyOkAndEscapeLeavesItOpen) {
    auto answer = open(new OkCancelDialog(u"Saved"_s, u"The **rule** is saved."_s));
    press(Qt::Key_Escape);
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(find(u"tid_dialog_cancel"_s), nullptr);
    click(get(u"global::btn_big_ok"_s));
    EXPECT_TRUE(answer->has_value());
}

TEST_F(ConfirmDialogs, GoalSentClosesByOkCloseIconOrEscape) {
    // Each way gets a fresh dialog, and the layer count must be back at 0 so that the next round
    // cannot find a button of the one before.
    for (const QString& way : {u"global::btn_big_ok"_s, u"global::close"_s, u"escape"_s}) {
        auto answer = open(new UnlockedGoalSentDialog);
        EXPECT_EQ(QApplication::focusWidget(), find(u"global::btn_big_ok"_s));
        if (way == u"escape"_s)
            press(Qt::Key_Escape);
        else
            click(get(way));
        EXPECT_TRUE(answer->has_value()) << way.toStdString();
        EXPECT_EQ(openLayers(), 0);
    }
}

// The field holds three spaces first and is refused; typing "a " after them makes "   a ", which
// is passed on with its spaces, not trimmed.
TEST_F(ConfirmDialogs, EnterTextRefusesBlankAndPassesTheTextAsTyped) {
    std::optional<QString> submitted;
    auto answer = open(new EnterTextDialog(
        {.title = u"Folder name"_s, .onSubmit = [&submitted](const QString& text) { submitted = text; }}));
    auto& field = dynamic_cast<QLineEdit&>(get(u"tid_enter_text_field"_s));
    EXPECT_EQ(QApplication::focusWidget(), &field);
    QTest::keyClicks(&field, u"   "_s);
    press(Qt::Key_Return);
    EXPECT_FALSE(answer->has_value());
    // The refusal has to be visible, otherwise Return would seem to do nothing.
    EXPECT_TRUE(get(u"tid_enter_text_error"_s).isVisible());
    QTest::keyClicks(&field, u"a "_s);
    click(get(u"global::ok"_s));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(submitted, u"   a "_s);
    // A missing text gets the message for an empty value, so the validator can be called without a
    // text.
    EXPECT_EQ(EnterTextDialog::defaultValidator(std::nullopt), locText(u"global"_s, u"error_empty_value"_s));
}

}  // namespace
