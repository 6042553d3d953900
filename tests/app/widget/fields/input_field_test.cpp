/*
 * Exercises InputField in its single-line, multi-line and read-only forms, mostly by sending keys
 * and clicks to its inner editor. A validator returns a message or nothing; validate(),
 * validateForm() or typing runs it, and the tests then look at the shown error, the border, the
 * icons and the accessible texts. Tests that type show the field and focus its editor first. Where
 * callbacks are counted, the record is emptied after that, because a cursor move alone already
 * counts as a change.
 */
#include "app/widget/fields/input_field.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/tooltip/advanced_tooltip.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Rejects missing text in the same way as empty text; returning nothing means valid.
std::optional<QString> rejectEmptyInput(const std::optional<QString>& text) {
    if (text.value_or(QString()).isEmpty()) return u"Required"_s;
    return std::nullopt;
}

// One combination of validator and reporting mode, with the number of callbacks expected while
// "ab" is deleted.
struct ChangeListenerCase {
    const char* name;
    bool onlyWhenValid;
    bool withValidator;
    int callsAfterClearing;  // the field starts with "ab"; the user clears it (two Backspaces)
};

class InputFieldChangeListener : public testing::TestWithParam<ChangeListenerCase> {};

TEST_P(InputFieldChangeListener, HearsEveryKeystrokeAndCursorMoveButOnlyValidTextWhenAsked) {
    const ChangeListenerCase& c = GetParam();
    QStringList heard;
    InputField field({.initialValue = u"ab"_s,
                      .onChanged = [&](const QString& text) { heard.append(text); },
                      .onChangedOnlyWhenValid = c.onlyWhenValid,
                      .validator = c.withValidator ? InputField::Validator(rejectEmptyInput) : nullptr});
    field.show();
    field.lineEdit()->setFocus();
    // Puts the cursor behind the "b" without selecting, so that each Backspace removes exactly one
    // character.
    field.lineEdit()->end(false);
    // Focusing and moving the cursor may already have been reported; only the keystrokes below
    // should count.
    heard.clear();
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    // The two keys leave "a" and then an empty text. With the validator and the valid-only option
    // just "a" is reported, which makes 1; in the other cases both texts are, which makes 2.
    EXPECT_EQ(heard.size(), c.callsAfterClearing) << heard.join(u'|').toStdString();
    heard.clear();
    QTest::keyClicks(field.lineEdit(), u"xyz"_s);
    // Typing gets through again after the rejected text, once per key and with the whole text each
    // time.
    EXPECT_EQ(heard, (QStringList{u"x"_s, u"xy"_s, u"xyz"_s}));
    QTest::keyClick(field.lineEdit(), Qt::Key_Left);
    EXPECT_EQ(heard.size(), 4);  // a cursor move is a change too
    EXPECT_EQ(heard.last(), u"xyz"_s);
}

// The last case has a validator as well but does not ask for valid text only, so its rejected text
// is reported too.
INSTANTIATE_TEST_SUITE_P(Cases, InputFieldChangeListener,
                         testing::Values(ChangeListenerCase{"OnlyValidWithValidator", true, true, 1},
                                         ChangeListenerCase{"OnlyValidWithoutValidator", true, false, 2},
                                         ChangeListenerCase{"Always", false, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A field destroyed while its editor has the focus and a selection: the editor clears
// the selection as it loses the focus, after the field itself has gone.
TEST(InputField, GoesWhileItsEditorHasTheFocusAndASelection) {
    QStringList heard;
    auto* window = new QWidget;
    auto* field = new InputField({.initialValue = u"ab"_s, .onChanged = [&](const QString& text) { heard << text; }},
                                 window);
    window->show();
    window->activateWindow();
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    testing_support::drainEvents();
    // Without real focus the deletion below would not cause the loss of focus this test is about.
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    heard.clear();
    // Deleting a child removes it from its parent, so deleting the window afterwards does not free
    // it twice.
    delete field;
    // The editor's late loss of its selection must not reach the callback, since the field it
    // belongs to is already being torn down.
    EXPECT_TRUE(heard.isEmpty());
    delete window;
}

TEST(InputField, AReadOnlyFieldIsValidatedByItsReadOnlyValidatorAlone) {
    QWidget form;
    // Both validators reject whatever they get, so the message that appears tells which of them
    // ran.
    auto* readOnly = new InputField(
        {.initialValue = u"x"_s,
         .readOnly = true,
         .validator = [](const std::optional<QString>&) { return u"editable rule"_s; },
         .readOnlyValidator = [](const std::optional<QString>&) { return std::optional(u"pick one"_s); }},
        &form);
    auto* editable = new InputField({.initialValue = u"fine"_s, .validator = rejectEmptyInput}, &form);
    // One failing field makes the whole form invalid. The other field holds "fine" and passes, so
    // the failure comes from the read-only one.
    EXPECT_FALSE(InputField::validateForm(&form));
    EXPECT_EQ(readOnly->shownError(), u"pick one"_s);
    EXPECT_FALSE(editable->isInError());
    // The form is never shown, so isVisible() would be false in either case; isVisibleTo() asks
    // whether the label would appear along with the field.
    EXPECT_TRUE(readOnly->errorLabel()->isVisibleTo(readOnly));
    EXPECT_EQ(readOnly->errorLabel()->text(), u"pick one"_s);
}

TEST(InputField, ShakesOnAFailedValidationOnlyWhenAsked) {
    // This field does not ask for shaking, so a failed validation leaves an error but no movement.
    InputField calm({.validator = rejectEmptyInput});
    EXPECT_EQ(calm.validate(), u"Required"_s);
    EXPECT_EQ(calm.shakeCount(), 0);
    EXPECT_EQ(calm.shakeOffset(), 0);
    EXPECT_TRUE(calm.isInError());

    InputField shaky({.validator = rejectEmptyInput, .shakeOnError = true});
    shaky.validate();
    EXPECT_EQ(shaky.shakeCount(), 1);
    shaky.setText(u"ok"_s);
    EXPECT_EQ(shaky.validate(), std::nullopt);
    // The second validation succeeds: it removes the error and does not count as another shake.
    EXPECT_EQ(shaky.shakeCount(), 1);
    EXPECT_FALSE(shaky.isInError());
}

// Progress runs from 0 to 1 and is sampled in sevenths. The offset swings to -8 at 1/7, crosses
// zero at 2/7 and reaches 8 at 3/7; later samples give -6 and 6, and it ends at zero so the field
// is not left displaced.
TEST(InputField, TheShakeRunsThroughItsFiveSegmentsAndRestsAtZero) {
    EXPECT_DOUBLE_EQ(InputField::shakeOffsetAt(0), 0);
    EXPECT_DOUBLE_EQ(InputField::shakeOffsetAt(1.0 / 7), -8);
    EXPECT_DOUBLE_EQ(InputField::shakeOffsetAt(2.0 / 7), 0);
    EXPECT_DOUBLE_EQ(InputField::shakeOffsetAt(3.0 / 7), 8);
    // This sample and the one at 6/7 get a small tolerance, because interpolating at such
    // fractions can leave a rounding error.
    EXPECT_NEAR(InputField::shakeOffsetAt(4.5 / 7), -6, 1e-9);
    EXPECT_NEAR(InputField::shakeOffsetAt(6.0 / 7), 6, 1e-9);
    EXPECT_DOUBLE_EQ(InputField::shakeOffsetAt(1), 0);
}

TEST(InputField, AReadOnlyFieldShowsANewInitialValueAndAnEditableOneKeepsTheUsersText) {
    InputField display({.initialValue = u"Monday"_s, .readOnly = true});
    display.setInitialValue(u"Tuesday"_s);
    // The new text may be applied only when the event loop runs, hence the wait.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return display.text() == u"Tuesday"_s; }));

    InputField editable({.initialValue = u"Monday"_s});
    editable.show();
    editable.lineEdit()->setFocus();
    // The user's edit makes the text "Monday!", which the new initial value must not overwrite.
    QTest::keyClicks(editable.lineEdit(), u"!"_s);
    editable.setInitialValue(u"Tuesday"_s);
    // Gives a delayed update the chance to run, so the check below cannot pass merely by looking
    // too early.
    testing_support::drainEvents();
    EXPECT_EQ(editable.text(), u"Monday!"_s);
}

// A label halves the vertical padding from 15 to 7.5 and leaves the horizontal 12 alone. An
// explicit padding is used as given, with or without a label.
TEST(InputField, TheInnerPaddingDependsOnTheLabel) {
    EXPECT_EQ(InputField({}).effectiveContentPadding(), QMarginsF(12, 15, 12, 15));
    EXPECT_EQ(InputField({.label = u"Name"_s}).effectiveContentPadding(), QMarginsF(12, 7.5, 12, 7.5));
    EXPECT_EQ(InputField({.label = u"Name"_s, .contentPadding = QMarginsF(1, 2, 3, 4)}).effectiveContentPadding(),
              QMarginsF(1, 2, 3, 4));
}

TEST(InputField, RefusesTheHundredAndFirstCharacterWithoutACounter) {
    InputField field({});
    field.show();
    field.lineEdit()->setFocus();
    // No maxLength was set, so the default of 100 applies and the last of the 101 keys is dropped.
    QTest::keyClicks(field.lineEdit(), QString(101, u'a'));
    EXPECT_EQ(field.text().size(), 100);
    // Searches the visible labels for the limit, which a character counter would show.
    for (QLabel* label : field.findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(u"100"_s));

    // Three lines give a QPlainTextEdit, which has no length limit of its own, so the field has to
    // enforce one. Of the seven typed characters the first five stay.
    InputField multiLine({.maxLength = 5, .minLines = 3, .maxLines = 3});
    multiLine.show();
    multiLine.plainTextEdit()->setFocus();
    QTest::keyClicks(multiLine.plainTextEdit(), u"abcdefg"_s);
    EXPECT_EQ(multiLine.text(), u"abcde"_s);
}

TEST(InputField, TheSuffixWinsOverTheTooltip) {
    auto* suffix = new QLabel(u"kg"_s);
    InputField both({.tooltip = u"Help"_s, .suffix = suffix});
    EXPECT_EQ(both.suffixWidget(), suffix);
    // With a suffix present the tooltip widget is not even created, so the message given for it
    // has no effect.
    EXPECT_EQ(both.findChild<AdvancedTooltip*>(), nullptr);
    InputField help({.tooltip = u"Help"_s});
    // Without a suffix the tooltip takes its place and is returned by suffixWidget().
    ASSERT_NE(qobject_cast<AdvancedTooltip*>(help.suffixWidget()), nullptr);
    EXPECT_EQ(static_cast<AdvancedTooltip*>(help.suffixWidget())->message(), u"Help"_s);
}

TEST(InputField, AReadOnlyFieldWithoutATapActionLooksDisabled) {
    EXPECT_EQ(InputField({.onTap = [] {}, .readOnly = true}).textColor(), InputField::kTextColor);
    // Read-only text is drawn at half opacity if there is no onTap. With a tap action the field
    // still does something, so it keeps the full colour.
    EXPECT_EQ(InputField({.readOnly = true}).textColor(), KitColors::withAlpha(InputField::kTextColor, 0.5));
    EXPECT_EQ(InputField({}).textColor(), InputField::kTextColor);
}

TEST(InputField, ScreenReadersHearTheLabelAndTheErrorAndReadOnlyFieldsOpenWithTheKeyboard) {
    int taps = 0;
    InputField field(
        {.id = u"tid_when"_s,
         .label = u"When"_s,
         .onTap = [&] { ++taps; },
         .readOnly = true,
         .readOnlyValidator = [](const std::optional<QString>&) { return std::optional(u"Pick a day"_s); }});
    field.show();
    EXPECT_EQ(field.editor()->accessibleName(), u"When"_s);
    // The id becomes the object name of the inner editor, which is where a lookup by id ends up.
    EXPECT_EQ(field.editor()->objectName(), u"tid_when"_s);
    field.validate();
    // A validation error goes into the accessible description and leaves the accessible name, the
    // label, unchanged.
    EXPECT_EQ(field.editor()->accessibleDescription(), u"Pick a day"_s);
    field.editor()->setFocus();
    QTest::keyClick(field.editor(), Qt::Key_Return);
    QTest::keyClick(field.editor(), Qt::Key_Space);
    QTest::mouseClick(field.editor(), Qt::LeftButton);
    // Return, Space and the mouse click each trigger onTap once.
    EXPECT_EQ(taps, 3);
}

TEST(InputField, TheLabelFloatsWhileFocusedOrFilledAndTheBorderFollowsTheState) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* field = new InputField({.label = u"Name"_s, .hint = u"Your name"_s, .validator = rejectEmptyInput}, &window);
    field->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return window.isActiveWindow(); }));
    // Parks the focus in the other editor, so that the first checks see the field empty and
    // unfocused.
    other->setFocus();
    EXPECT_FALSE(field->labelFloats());
    EXPECT_EQ(field->lineEdit()->placeholderText(), QString());  // the label sits where the hint would
    EXPECT_EQ(field->borderColor(), KitColors::kBorder);
    // Focus alone lifts the label, although the field is still empty, and this frees the space for
    // the hint.
    field->lineEdit()->setFocus();
    EXPECT_TRUE(field->labelFloats());
    EXPECT_EQ(field->lineEdit()->placeholderText(), u"Your name"_s);
    EXPECT_EQ(field->borderColor(), KitColors::kPrimary);
    EXPECT_EQ(field->borderWidth(), 1.5);
    field->validate();
    // The field still has the focus, so this also shows that the error colour wins over the focus
    // colour.
    EXPECT_EQ(field->borderColor(), InputField::kErrorRed);
}

TEST(InputField, ValidatesOnUserInteractionOnceTheUserTyped) {
    InputField field({.initialValue = u""_s,
                      .validator = rejectEmptyInput,
                      .autovalidateMode = InputField::AutovalidateMode::onUserInteraction});
    field.show();
    // The text goes from filled to empty, which the validator would reject if changes made by code
    // triggered it.
    field.setText(u"code"_s);
    field.setText(QString());
    EXPECT_FALSE(field.isInError());  // code's changes are not the user's
    field.lineEdit()->setFocus();
    QTest::keyClicks(field.lineEdit(), u"a"_s);
    EXPECT_FALSE(field.isInError());
    // The text is as empty as after setText() above, but this time the user emptied it, so the
    // message appears.
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field.shownError(), u"Required"_s);
}

}  // namespace

namespace {

TEST(InputField, IconsWithoutTheirOwnColourFollowTheStateAndOthersKeepTheirs) {
    // A label without a colour of its own, which the field is free to recolour; the icon after it
    // is created with a fixed one.
    auto* plain = new QLabel(u"x"_s);
    auto* red = InputField::makeIcon(0xe15d, 20, InputField::kErrorRed);
    InputField field({.validator = rejectEmptyInput, .prefixIcon = plain, .suffix = red});
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), InputField::kLabelColor);
    field.validate();
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), InputField::kErrorRed);
    // Replaces the rejected text so that the next validation passes and the icon can return to its
    // normal colour.
    field.setText(u"ok"_s);
    field.validate();
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), InputField::kLabelColor);
    // The suffix kept its red through the failed and the passed validation, even while the prefix
    // changed back.
    EXPECT_EQ(red->palette().color(QPalette::WindowText), InputField::kErrorRed);
}

}  // namespace
