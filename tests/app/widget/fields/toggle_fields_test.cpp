/*
 * Drives the switch, checkbox, radio, date and dropdown fields with synthetic clicks and key
 * presses and checks what they hold and what they report through onChanged. The guarded switch
 * tests use ToggleGuard, whose coroutine stays suspended until the test opens its gates, so a test
 * presses, answers, drains the events and only then reads the result. The last test puts several
 * fields into one form and walks the focus through them with Tab.
 */
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/checkbox_group_field.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "tests/support/hand_gate.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A guard whose answer the test gives by hand.
struct ToggleGuard {
    // Counted when the guard is entered, before it waits, so a question still open is already
    // included.
    int asked = 0;
    // Read after the gate opens, so the answer is the value at that moment and not the one at the
    // press.
    bool allow = true;
    // One gate for each question. Holding them by pointer keeps a gate at its address while a
    // coroutine waits on it, even when the vector grows.
    std::vector<std::unique_ptr<testing_support::HandGate>> gates;

    // The callable keeps a pointer to this object, so the guard has to outlive the field that uses
    // it. The tests declare the guard before the field, which destroys it after the field.
    SwitchField::Guard guard() {
        return [this]() -> QCoro::Task<bool> {
            ++asked;
            gates.push_back(std::make_unique<testing_support::HandGate>());
            // back() is evaluated before the coroutine suspends, so each call waits on the gate it
            // has just added, even if another call adds one later.
            co_await gates.back()->wait();
            co_return allow;
        };
    }
    // Opens the gates of earlier rounds again as well, since none are removed. In a second round
    // only the newest gate still has a coroutine waiting on it.
    void answerAll() {
        for (auto& gate : gates) gate->open();
    }
};

// The count of 1 proves that the click reached the guard, so the unchanged value and the empty
// report list come from the refusal and not from a click that got lost.
TEST(SwitchField, AGuardThatSaysNoChangesNothing) {
    ToggleGuard guard;
    guard.allow = false;
    std::vector<bool> reported;
    SwitchField field({.onChanged = [&](bool value) { reported.push_back(value); }, .guard = guard.guard()});
    field.show();
    QTest::mouseClick(&field, Qt::LeftButton);
    guard.answerAll();
    // Lets whatever the opened gate has queued run to its end before the field is checked.
    testing_support::drainEvents();
    EXPECT_EQ(guard.asked, 1);
    EXPECT_FALSE(field.value());
    EXPECT_TRUE(reported.empty());
}

// Three presses fall into one open question: two clicks and a Space. Only the first may ask the
// guard, so one answer flips the value from false to true once. If the others were kept for later,
// the value would flip back and more reports would appear.
TEST(SwitchField, PressesWhileTheGuardRunsAreIgnoredSoItFlipsOnce) {
    ToggleGuard guard;
    std::vector<bool> reported;
    SwitchField field({.onChanged = [&](bool value) { reported.push_back(value); }, .guard = guard.guard()});
    field.show();
    QTest::mouseClick(&field, Qt::LeftButton);
    QTest::mouseClick(&field, Qt::LeftButton);  // a second click before the first guard answered
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Space);
    // Checked before the gates open, which shows that the extra presses really came while the
    // guard was waiting.
    EXPECT_TRUE(field.guardRunning());
    guard.answerAll();
    testing_support::drainEvents();
    EXPECT_EQ(guard.asked, 1);
    EXPECT_TRUE(field.value());
    EXPECT_EQ(reported, std::vector<bool>{true});
    // Once answered, the next press asks again.
    QTest::mouseClick(&field, Qt::LeftButton);
    guard.answerAll();
    testing_support::drainEvents();
    // Four presses have led to two questions: the first and the last reached the guard, the two
    // between them did not. The value went from false to true and back to false.
    EXPECT_EQ(guard.asked, 2);
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

// Without a guard there is nothing to wait for, so the reports are read right after the presses,
// with no draining of events in between.
TEST(SwitchField, WithoutAGuardSpaceAndClicksToggleAndTheCallersNewValueWins) {
    std::vector<bool> reported;
    SwitchField field({.onChanged = [&](bool value) { reported.push_back(value); }});
    field.show();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Space);
    QTest::mouseClick(&field, Qt::LeftButton);
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    // The two presses have brought the field back to false, so the true read next can only come
    // from this call.
    field.setValue(true);
    EXPECT_TRUE(field.value());
}

// Clicks the row's own area and then the switch inside it, because each is a separate way to reach
// onChanged and both have to be closed when the row is disabled.
TEST(SwitchTextField, ADisabledRowAndItsSwitchIgnoreClicks) {
    int calls = 0;
    SwitchTextField row({.onChanged = [&](bool) { ++calls; }, .label = u"Lock at night"_s, .disabled = true});
    // Gives the row a known size, so that the point (20, 20) surely lies inside it.
    row.resize(300, 60);
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(row.switchField(), Qt::LeftButton);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(row.value());
}

// The row and its switch share one value: the click on the row turns it on and the click on the
// switch turns it off. A click handled by both would leave more than two entries in the list.
TEST(SwitchTextField, ARowClickTogglesAndAnEmptyDescriptionLeavesNoLine) {
    std::vector<bool> reported;
    SwitchTextField row({.onChanged = [&](bool value) { reported.push_back(value); },
                         .label = u"Lock at night"_s,
                         .description = u""_s});
    row.resize(300, 60);
    row.show();
    // An empty description counts as none, so no label is made for it and a caller must expect
    // null here.
    EXPECT_EQ(row.descriptionLabel(), nullptr);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(row.switchField(), Qt::LeftButton);
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    // The switch carries the row's label as its accessible name, and below also the description,
    // because the switch and not the row is what takes the keyboard focus.
    EXPECT_EQ(row.switchField()->accessibleName(), u"Lock at night"_s);

    SwitchTextField described({.label = u"L"_s, .description = u"Until morning"_s});
    ASSERT_NE(described.descriptionLabel(), nullptr);
    EXPECT_EQ(described.switchField()->accessibleDescription(), u"Until morning"_s);
}

// The checkbox compares a value passed to setValue with the one passed before, not with what it
// shows now, so a rebuild with unchanged parameters does not undo the user's click. The radio
// applies the passed value every time.
TEST(CheckboxField, ARebuildWithTheSameValueKeepsTheUsersToggleButARadioShowsTheValueAgain) {
    CheckboxField checkbox({.value = false});
    checkbox.show();
    QTest::mouseClick(&checkbox, Qt::LeftButton);
    ASSERT_TRUE(checkbox.value());
    checkbox.setValue(false);  // the same parameter as before
    EXPECT_TRUE(checkbox.value());
    // Makes true the last value passed in, so the false that follows differs from it and is
    // applied. Without this step the second false would be ignored like the first.
    checkbox.setValue(true);
    checkbox.setValue(false);  // a new one
    EXPECT_FALSE(checkbox.value());

    RadioField radio({.value = false});
    radio.show();
    QTest::mouseClick(&radio, Qt::LeftButton);
    ASSERT_TRUE(radio.value());
    // The same steps as for the checkbox, false given twice with a click in between, yet here the
    // click is overridden.
    radio.setValue(false);
    EXPECT_FALSE(radio.value());
}

// Tries the read-only box with the mouse and with Space, since the two arrive through different
// event handlers. The second half sends one click to the row and one to its checkbox and expects a
// single report for each.
TEST(CheckboxField, ReadOnlyIgnoresTheUserAndTheRowTogglesFromAnywhere) {
    CheckboxField readOnly({.readOnly = true});
    readOnly.show();
    QTest::mouseClick(&readOnly, Qt::LeftButton);
    readOnly.setFocus();
    QTest::keyClick(&readOnly, Qt::Key_Space);
    EXPECT_FALSE(readOnly.value());

    std::vector<bool> reported;
    CheckboxTextField row({.onChanged = [&](bool value) { reported.push_back(value); }, .label = u"Weekends"_s});
    row.resize(300, 40);
    row.show();
    // Sent to the row itself at x 200 of 300, not to the checkbox, so it is the row that has to
    // pass the toggle on.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseClick(row.checkbox(), Qt::LeftButton);
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

// Pressing a chosen radio row does not switch it off. The row and the radio inside it each report
// true again, so a caller must cope with being told the same value twice.
TEST(RadioWidgetField, TappingAChosenRowReportsTrueAgainAndStaysChosen) {
    std::vector<bool> reported;
    RadioWidgetField row(
        {.value = true, .onChanged = [&](bool value) { reported.push_back(value); }, .label = u"Yes"_s});
    row.resize(200, 40);
    row.show();
    // The object names are built from the label, so rows with different labels can be looked up
    // separately.
    EXPECT_EQ(row.objectName(), u"tid_radio_click_Yes"_s);
    EXPECT_NE(row.findChild<QLabel*>(u"tid_radio_text_Yes"_s), nullptr);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseClick(row.radio(), Qt::LeftButton);
    EXPECT_EQ(reported, (std::vector<bool>{true, true}));
    EXPECT_TRUE(row.value());
}

// A row is marked when its option's value equals the chosen one, whichever row was pressed. Rows 0
// and 1 both hold 1, so pressing row 1 marks the two of them, and choosing 2 clears both.
TEST(CheckboxGroupField, StartsEmptyChoosesOneAndMarksEqualValuesTogether) {
    std::vector<std::optional<int>> reported;
    CheckboxGroupField<int> group({.options = {{u"One"_s, 1}, {u"Uno"_s, 1}, {u"Two"_s, 2}},
                                   .onChanged = [&](const std::optional<int>& value) { reported.push_back(value); }});
    group.show();
    EXPECT_EQ(group.rowsChosen(), (std::vector<bool>{false, false, false}));
    QTest::mouseClick(group.row(1), Qt::LeftButton);
    EXPECT_EQ(group.rowsChosen(), (std::vector<bool>{true, true, false}));
    QTest::mouseClick(group.row(2)->radio(), Qt::LeftButton);
    EXPECT_EQ(group.rowsChosen(), (std::vector<bool>{false, false, true}));
    // One report for each press, even though the first press changed the mark of two rows.
    EXPECT_EQ(reported, (std::vector<std::optional<int>>{1, 2}));
    EXPECT_EQ(group.chosen(), 2);
}

TEST(CheckboxGroupField, ArrowsMoveBetweenTheRowsAndSpaceChooses) {
    std::optional<QString> chosen;
    CheckboxGroupField<QString> group({.options = {{u"A"_s, u"a"_s}, {u"B"_s, u"b"_s}},
                                       .onChanged = [&](const std::optional<QString>& value) { chosen = value; }});
    group.show();
    group.activateWindow();
    // Qt gives the keyboard focus only within an active window, and activation arrives through the
    // event loop. Without this wait the hasFocus check below could fail for reasons unrelated to
    // the group.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return group.isActiveWindow(); }));
    group.row(0)->radio()->setFocus();
    QTest::keyClick(group.row(0)->radio(), Qt::Key_Down);
    EXPECT_TRUE(group.row(1)->radio()->hasFocus());
    // The arrow has only moved the focus; this key makes the choice, which hands over the option's
    // value "b" and not its label "B".
    QTest::keyClick(group.row(1)->radio(), Qt::Key_Space);
    EXPECT_EQ(chosen, u"b"_s);
}

}  // namespace

namespace {

TEST(FieldsForm, TabFollowsTheFormsOrder) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* name = new InputField({.label = u"Name"_s});
    auto* day = new DateField({.now = [] { return QDateTime::currentDateTimeUtc(); }}, {.label = u"Day"_s});
    auto* kind = new InputDropdownField<int>(
        {.label = u"Kind"_s, .items = {1, 2}, .itemLabel = [](int v) { return QString::number(v); }});
    auto* lock = new SwitchTextField({.label = u"Lock"_s});
    auto* agree = new CheckboxTextField({.label = u"Agree"_s});
    // Adding a field to the layout makes the form its parent, so the form on the stack deletes the
    // fields created with new. The order used here is the Tab order expected below.
    for (QWidget* field : std::initializer_list<QWidget*>{name, day, kind, lock, agree}) layout->addWidget(field);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return form.isActiveWindow(); }));
    name->setFocus();
    // The stops are the inner controls, not the fields around them, and each field may take only
    // one Tab press. An outer widget that also accepted focus would shift the whole sequence.
    const std::vector<QWidget*> expected = {day->inputField()->editor(), kind->comboBox(), lock->switchField(),
                                            agree->checkbox()};
    for (QWidget* next : expected) {
        // Sent to whichever widget has the focus now, so the loop follows the real chain from stop
        // to stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
}

}  // namespace
