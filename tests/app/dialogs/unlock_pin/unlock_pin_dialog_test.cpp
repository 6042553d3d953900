/*
 * Checks two small entry dialogs, the one that takes the unlock PIN and the one that takes a code
 * to quit. The PIN tests run against the container's own PIN service, so the dialog and the test
 * share the count of wrong tries and the lock-out, which is moved on by the fake clock. The quit
 * tests hand in callbacks that record what they are given. Both fixtures keep the answer of the
 * opened dialog, which is filled in when it closes, so a dialog must be opened before a field or
 * the answer is read.
 */
#include "app/dialogs/unlock_pin/unlock_pin_dialog.h"
#include "app/dialogs/quit/quit_shortcut_dialog.h"
#include "app/extensions/string_extensions.h"
#include "app/services/unlock_pin_code_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The name by which the fixture finds the PIN input. It is a text key, unlike the tid_ names of
// the buttons.
const QString kUnlockPinField = u"page_login::set_pin_title"_s;

QString unlockPinDialogTestText(const QString& key) { return LocKey(u"app_constants"_s, key).text(); }

// The dialog over the App's own lock-out count, on the fake clock, against a device
// whose PIN is `expected` (none: no device chosen).
class UnlockPinDialogTest : public DialogTestWindow {
protected:
    // The service belongs to the container and is captured by reference, so a test can read the
    // same count the dialog changes. expected is captured by value because the callbacks outlive
    // this call.
    UnlockPinDialog::Dependencies dependencies(std::optional<QString> expected) {
        UnlockPinCodeService& pins = container().unlockPinCodeService();
        return {.comparePin = [&pins, expected](QString entered) { return pins.compareUnlockPin(entered, expected); },
                .lockoutLeft = [&pins] { return pins.lockoutLeft(); },
                .logWarning = [this](const QString& message) { logged.push_back(message); }};
    }
    UnlockPinDialog* openDialog(std::optional<QString> expected = u"2468"_s) {
        auto* dialog = new UnlockPinDialog(dependencies(std::move(expected)));
        answer = open(dialog);
        return dialog;
    }
    // A cast to a reference throws if the name belongs to some other kind of widget, where a
    // pointer cast would hand back null.
    QLineEdit& field() { return dynamic_cast<QLineEdit&>(get(kUnlockPinField)); }
    void enter(const QString& pin) {
        // A wrong try leaves its text in the field, so without this the next PIN would be typed on
        // behind the last one.
        field().clear();
        QTest::keyClicks(&field(), pin);
        click(get(u"tid_unlock_pin_dialog_submit"_s));
        // Lets the check of the PIN finish, so that the caller can read the outcome at once.
        testing_support::drainEvents();
    }
    // Asks for three things: the dialog has closed, it closed with a value, and that value is
    // true. A dialog still open and one closed without a value both count as false.
    bool closedWithTrue() const { return answer->has_value() && **answer && (**answer)->toBool(); }

    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
    std::vector<QString> logged;
    // A fixed template with one {} makes the number of minutes visible to the tests, whatever
    // wording the application uses.
    testing_support::ScopedTexts texts{u"app_constants"_s, {{u"try_in_n_minutes"_s, u"Try in {} min"_s}}};
};

TEST_F(UnlockPinDialogTest, IsNarrowObscuredAndTakesOnlySixDigits) {
    UnlockPinDialog* dialog = openDialog();
    EXPECT_LE(dialog->width(), UnlockPinDialog::kMaxWidth);
    EXPECT_EQ(field().echoMode(), QLineEdit::Password);
    EXPECT_EQ(QApplication::focusWidget(), &field());
    // The letter is dropped and typing past the sixth digit has no effect, so 12a3456789 leaves
    // 123456.
    QTest::keyClicks(&field(), u"12a3456789"_s);
    EXPECT_EQ(field().text(), u"123456"_s);
    EXPECT_EQ(get(u"tid_unlock_pin_dialog_submit"_s).property("text").toString(),
              unlockPinDialogTestText(u"quit"_s).toUpper());
}

TEST_F(UnlockPinDialogTest, ItsOwnChecksShowButNeverBlockAndTypingClearsTheMessage) {
    UnlockPinDialog* dialog = openDialog();
    // Two digits are too few for the field's own check, which says so while typing. The button
    // stays enabled all the same, and the verdict comes from comparePin.
    QTest::keyClicks(&field(), u"12"_s);
    EXPECT_EQ(dialog->field()->shownError(), unlockPinDialogTestText(u"error_message_pin"_s));
    EXPECT_TRUE(get(u"tid_unlock_pin_dialog_submit"_s).isEnabled());
    click(get(u"tid_unlock_pin_dialog_submit"_s));
    testing_support::drainEvents();
    EXPECT_EQ(dialog->errorText(), unlockPinDialogTestText(u"wrong_pin_code"_s));
    EXPECT_EQ(dialog->field()->shownError(), unlockPinDialogTestText(u"wrong_pin_code"_s));
    // The field keeps its text after a wrong try; the next key clears the message.
    EXPECT_EQ(field().text(), u"12"_s);
    // The text is now 1234, which the field's own check accepts, so no error of either kind is
    // left.
    QTest::keyClicks(&field(), u"34"_s);
    EXPECT_TRUE(dialog->errorText().isEmpty());
    EXPECT_FALSE(dialog->field()->shownError());
}

struct UnlockPinEntryCase {
    const char* name;
    std::optional<QString> expected;
    QString entered;
    bool accepted;
};

// GoogleTest finds this function through the namespace of its argument and prints the case by
// name; without it a failure would show the raw bytes of the struct.
void PrintTo(const UnlockPinEntryCase& c, std::ostream* os) { *os << c.name; }

class UnlockPinDialogEntries : public UnlockPinDialogTest, public ::testing::WithParamInterface<UnlockPinEntryCase> {};

TEST_P(UnlockPinDialogEntries, ClosesWithTrueOnlyForAnAcceptedEntry) {
    openDialog(GetParam().expected);
    enter(GetParam().entered);
    EXPECT_EQ(closedWithTrue(), GetParam().accepted);
    // An accepted entry takes the dialog off the screen, while a refused one leaves it as the
    // single open layer.
    EXPECT_EQ(openLayers(), GetParam().accepted ? 0 : 1);
    // The PIN is in no log line, whatever the answer.
    for (const QString& line : logged) EXPECT_FALSE(line.contains(u"2468"_s)) << line.toStdString();
}

// The whole entry has to match: 246 is refused although 2468 begins with it. Without a device
// there is no PIN to compare with, and the entries tried here are accepted.
INSTANTIATE_TEST_SUITE_P(Table, UnlockPinDialogEntries,
                         ::testing::Values(UnlockPinEntryCase{"RightPin", u"2468"_s, u"2468"_s, true},
                                           UnlockPinEntryCase{"WrongPin", u"2468"_s, u"2469"_s, false},
                                           UnlockPinEntryCase{"PrefixOfThePin", u"2468"_s, u"246"_s, false},
                                           UnlockPinEntryCase{"EmptyEntry", u"2468"_s, u""_s, false},
                                           UnlockPinEntryCase{"NoDeviceTakesAnything", std::nullopt, u"1"_s, true},
                                           UnlockPinEntryCase{"NoDeviceTakesEmpty", std::nullopt, u""_s, true},
                                           UnlockPinEntryCase{"DeviceWithoutPinTakesOnlyEmpty", u""_s, u""_s, true},
                                           UnlockPinEntryCase{"DeviceWithoutPinRefusesDigits", u""_s, u"1234"_s,
                                                              false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlockPinDialogTest, WrongWrongRightIsAcceptedAndTheCountStartsAgain) {
    openDialog();
    enter(u"1111"_s);
    // Two wrong tries are the most that can be made without a lock-out, since the third one starts
    // it. The right PIN then sets the count back to 0, so earlier slips do not add up with later
    // ones.
    enter(u"2222"_s);
    EXPECT_EQ(container().unlockPinCodeService().wrongTries(), 2);
    enter(u"2468"_s);
    EXPECT_TRUE(closedWithTrue());
    EXPECT_EQ(container().unlockPinCodeService().wrongTries(), 0);
    EXPECT_EQ(logged.back(), u"Valid PIN code"_s);
}

// The lock-out as the dialog says it: the try, how long after the locking try it is
// made (on the monotonic clock, while the wall clock may be set anywhere), and what the
// dialog then says or does.
struct UnlockPinLockStep {
    // Counted from the locking try and not from the step before, so the times within a case must
    // rise.
    std::chrono::seconds after;
    // Moves the wall clock alone and may be negative. The minutes said must not change with it.
    std::chrono::seconds wallStep;
    QString entered;
    int minutesSaid;  // 0: accepted
};

struct UnlockPinLockCase {
    const char* name;
    std::vector<UnlockPinLockStep> steps;
};

void PrintTo(const UnlockPinLockCase& c, std::ostream* os) { *os << c.name; }

class UnlockPinDialogLockOut : public UnlockPinDialogTest, public ::testing::WithParamInterface<UnlockPinLockCase> {};

TEST_P(UnlockPinDialogLockOut, SaysTheMinutesLeftAndRefusesEvenTheRightPin) {
    UnlockPinDialog* dialog = openDialog();
    // Three wrong tries in a row lock the entry, and the times in the steps count from the third.
    enter(u"1111"_s);
    enter(u"1111"_s);
    enter(u"1111"_s);
    // The third wrong try already says 3.
    EXPECT_EQ(dialog->errorText(), UnlockPinDialog::lockedOutText(180s));
    EXPECT_NE(dialog->errorText().indexOf(u'3'), -1);
    std::chrono::seconds at{0};
    for (const UnlockPinLockStep& step : GetParam().steps) {
        // The clock moves on by the difference between two steps: 70 s first, then 130 - 70 = 60
        // s.
        advance(step.after - at);
        clock().stepWall(step.wallStep);
        at = step.after;
        enter(step.entered);
        // An accepted try closes the dialog and takes the field with it, so such a step has to be
        // the last of its case.
        if (step.minutesSaid == 0) {
            EXPECT_TRUE(closedWithTrue()) << step.after.count();
            return;
        }
        EXPECT_FALSE(closedWithTrue()) << step.after.count();
        EXPECT_EQ(dialog->errorText(),
                  StringExtensions::inject(unlockPinDialogTestText(u"try_in_n_minutes"_s), step.minutesSaid))
            << step.after.count();
        EXPECT_TRUE(logged.back().startsWith(u"Wrong PIN code. "_s));
    }
}

// The steps all enter the right PIN. At 70 s one whole minute is gone, so 3 - 1 = 2 is said; at
// 130 s and still at 179 s two are gone, so 1; at 180 s the PIN is accepted. The refused tries in
// between do not prolong the lock-out, and a wall clock moved by a day either way neither ends nor
// stretches it.
INSTANTIATE_TEST_SUITE_P(
    Table, UnlockPinDialogLockOut,
    ::testing::Values(
        UnlockPinLockCase{
            "MinutesCountDown",
            {{70s, 0s, u"2468"_s, 2}, {130s, 0s, u"2468"_s, 1}, {179s, 0s, u"2468"_s, 1}, {180s, 0s, u"2468"_s, 0}}},
        UnlockPinLockCase{"ClockSetAheadADay", {{70s, 24h, u"2468"_s, 2}, {180s, 0s, u"2468"_s, 0}}},
        UnlockPinLockCase{"ClockSetBackADay",
                          {{70s, -24h, u"2468"_s, 2}, {130s, 0s, u"2468"_s, 1}, {180s, 0s, u"2468"_s, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a locked entry says for what is left of it: 3 less the whole minutes gone,
// never 0 while it lasts.
struct UnlockPinMinutesCase {
    const char* name;
    std::chrono::milliseconds left;
    int minutes;
};

void PrintTo(const UnlockPinMinutesCase& c, std::ostream* os) { *os << c.name; }

class UnlockPinMinutes : public ::testing::TestWithParam<UnlockPinMinutesCase> {};

TEST_P(UnlockPinMinutes, AreThreeLessTheWholeMinutesGone) {
    EXPECT_EQ(UnlockPinDialog::minutesToSay(GetParam().left), GetParam().minutes);
}

// 121 s left means 59 s gone, not yet a whole minute, so 3. 110 s left means 70 s gone, so 2, and
// 50 s left means 130 s gone, so 1. Both ends are held in range: 0 s left would work out as 0 but
// gives 1, and 400 s, more than the lock-out lasts, gives 3.
INSTANTIATE_TEST_SUITE_P(Table, UnlockPinMinutes,
                         ::testing::Values(UnlockPinMinutesCase{"AtTheLockingTry", 180s, 3},
                                           UnlockPinMinutesCase{"JustUnderAMinuteGone", 121s, 3},
                                           UnlockPinMinutesCase{"SeventySecondsGone", 110s, 2},
                                           UnlockPinMinutesCase{"HundredThirtySecondsGone", 50s, 1},
                                           UnlockPinMinutesCase{"ExactlyThreeMinutesGone", 0s, 1},
                                           UnlockPinMinutesCase{"MoreLeftThanALockOut", 400s, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The quit-code dialog ----

class QuitShortcutDialogTest : public DialogTestWindow {
protected:
    QuitShortcutDialog* openDialog() {
        // co_return makes the lambda a coroutine, as the task type asks. It takes the text by
        // value, so the text lives in the coroutine's own frame. The entry is recorded before it
        // is judged, so wrong codes are counted too.
        auto* dialog = new QuitShortcutDialog({.checkCode = [this](QString entered) -> QCoro::Task<bool> {
                                                   checked.push_back(entered);
                                                   co_return entered == u"0123456789"_s;
                                               },
                                               .lockedText = [this] { return lockedText; },
                                               .onQuit = [this] { ++quits; }});
        answer = open(dialog);
        return dialog;
    }
    QLineEdit& code() { return dynamic_cast<QLineEdit&>(get(u"tid_quit_shortcut_code"_s)); }

    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
    std::vector<QString> checked;
    QString lockedText;
    int quits = 0;
};

TEST_F(QuitShortcutDialogTest, TheFieldTakesTheFocusShowsTheCodeAndTakesTenDigitsAtMost) {
    openDialog();
    EXPECT_EQ(QApplication::focusWidget(), &code());
    EXPECT_EQ(code().echoMode(), QLineEdit::Normal);
    // The x is dropped and the digits after the tenth are not taken.
    QTest::keyClicks(&code(), u"01x23456789999"_s);
    EXPECT_EQ(code().text(), u"0123456789"_s);
}

// quits is how often onQuit must have been called, and byEnter submits with the Return key instead
// of the button.
struct QuitCodeCase {
    const char* name;
    QString typed;
    bool byEnter;
    int quits;
};

void PrintTo(const QuitCodeCase& c, std::ostream* os) { *os << c.name; }

class QuitShortcutDialogCodes : public QuitShortcutDialogTest, public ::testing::WithParamInterface<QuitCodeCase> {};

TEST_P(QuitShortcutDialogCodes, OnlyTheCodeQuitsAndAWrongOneEmptiesTheField) {
    openDialog();
    QTest::keyClicks(&code(), GetParam().typed);
    if (GetParam().byEnter)
        press(Qt::Key_Return);
    else
        click(get(u"tid_btn_quit"_s));
    // One submission asks exactly once, by the button or by Return; a key press handled twice
    // would show up here as 2.
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(quits, GetParam().quits);
    // Quitting leaves the dialog to the App's end; a wrong code leaves it empty and focused.
    EXPECT_EQ(openLayers(), 1);
    if (GetParam().quits == 0) {
        EXPECT_TRUE(code().text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), &code());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QuitShortcutDialogCodes,
                         ::testing::Values(QuitCodeCase{"RightByButton", u"0123456789"_s, false, 1},
                                           QuitCodeCase{"RightByEnter", u"0123456789"_s, true, 1},
                                           QuitCodeCase{"Wrong", u"0123456788"_s, false, 0},
                                           QuitCodeCase{"Empty", u""_s, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuitShortcutDialogTest, ALockedEntrySaysSoAndTheCloseButtonOnlyCloses) {
    QuitShortcutDialog* dialog = openDialog();
    lockedText = u"in 3 min"_s;
    // A wrong code while lockedText is set: the dialog shows that text as its error, word for
    // word.
    QTest::keyClicks(&code(), u"0123456788"_s);
    click(get(u"tid_btn_quit"_s));
    EXPECT_EQ(dialog->errorText(), u"in 3 min"_s);
    click(get(u"tid_quit_shortcut_close"_s));
    EXPECT_EQ(openLayers(), 0);
    EXPECT_EQ(quits, 0);
    // The slot is filled because the dialog has closed, but the result in it counts as false. This
    // must hold before the next line reads through the slot.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(**answer);
}

}  // namespace
