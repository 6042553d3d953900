/*
 * Drives the dialog that takes a short code with one character per box, using key strokes,
 * inserted text and clicks as a user would. The fixture opens the dialog in a test window and
 * keeps the shared answer slot, so a test can act first and read afterwards whether the dialog
 * closed and with what. Two parameterized suites build on it: one for how typed characters become
 * the code and enable the button, one for when the help action appears. openReader has to run
 * before typeInto and linkButton, because both look up widgets of the open dialog by object name.
 */
#include "app/dialogs/device_pairing/desktop_qr_reader_dialog.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DesktopQrReaderDialogTest : public DialogTestWindow {
protected:
    // With the default argument no callback is set, so a plain openReader() gives a dialog without
    // help.
    DesktopQrReaderDialog* openReader(DesktopQrReaderDialog::Dependencies dependencies = {}) {
        answer_ = open(new DesktopQrReaderDialog(std::move(dependencies)));
        return find<DesktopQrReaderDialog>(u"tid_qr_reader_dialog"_s);
    }
    // Each character typed as the user types it, into the box that has the focus.
    void typeInto(int box, const QString& text) {
        QLineEdit* line = find<InputField>(u"tid_code_"_s + QString::number(box))->lineEdit();
        line->setFocus();
        // QTest types ASCII only; other characters go in as an input method puts them.
        bool ascii = true;
        // One character outside ASCII sends the whole text through insert: "ä" is 0xE4, which is
        // not below 0x80.
        for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(line, text);
        else
            line->insert(text);
        testing_support::drainEvents();
    }
    QAbstractButton* linkButton() { return find<QAbstractButton>(u"tid_qr_reader_dialog_submit"_s); }

    // Two levels of optional: the outer one is empty while the dialog is open, the inner one is
    // empty when it closed without a code.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer_;
};

struct QrReaderCodeCase {
    const char* name;
    // May hold fewer entries than there are boxes; the boxes after the last entry stay empty.
    QStringList typed;  // per box
    QString code;
    bool canLink;
};

class DesktopQrReaderCodeTest : public DesktopQrReaderDialogTest,
                                public testing::WithParamInterface<QrReaderCodeCase> {};

TEST_P(DesktopQrReaderCodeTest, BoxesShowCapitalsAndTheButtonFollowsTheTrimmedLength) {
    DesktopQrReaderDialog* dialog = openReader();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(linkButton()->isEnabled());
    for (int i = 0; i < GetParam().typed.size(); ++i) typeInto(i, GetParam().typed[i]);
    EXPECT_EQ(dialog->code(), GetParam().code);
    // Character i of the code can be compared with box i only because every case fills the boxes
    // from 0 without a gap. In "AB DE" box 2 therefore holds the space.
    for (int i = 0; i < GetParam().typed.size(); ++i)
        EXPECT_EQ(dialog->box(i)->text(), GetParam().code.mid(i, 1)) << "box " << i;
    EXPECT_EQ(linkButton()->isEnabled(), GetParam().canLink);
}

// Only spaces at the ends count against the length: " BCDE" trims to four characters and keeps the
// button off, while "AB DE" still has five and turns it on.
INSTANTIATE_TEST_SUITE_P(
    Codes, DesktopQrReaderCodeTest,
    testing::Values(QrReaderCodeCase{"lowerCase", {u"a"_s, u"b"_s, u"3"_s, u"d"_s, u"e"_s}, u"AB3DE"_s, true},
                    QrReaderCodeCase{"fourBoxes", {u"a"_s, u"b"_s, u"3"_s, u"d"_s}, u"AB3D"_s, false},
                    QrReaderCodeCase{"spaceInTheMiddle", {u"a"_s, u"b"_s, u" "_s, u"d"_s, u"e"_s}, u"AB DE"_s, true},
                    QrReaderCodeCase{"spaceFirst", {u" "_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}, u" BCDE"_s, false},
                    QrReaderCodeCase{"spaceLast", {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u" "_s}, u"ABCD "_s, false},
                    QrReaderCodeCase{"anyCharacter", {u"ä"_s, u"-"_s, u"é"_s, u"!"_s, u"z"_s}, u"Ä-É!Z"_s, true}),
    [](const testing::TestParamInfo<QrReaderCodeCase>& info) { return std::string(info.param.name); });

TEST_F(DesktopQrReaderDialogTest, FocusMovesOnWhenTypingAndBackWhenEmptying) {
    DesktopQrReaderDialog* dialog = openReader();
    typeInto(0, u"a"_s);
    EXPECT_EQ(dialog->focusedBox(), 1);
    // The keys go to whichever widget has the focus, so b, c and d land in boxes 1, 2 and 3 only
    // if each key moves the focus on.
    for (const QChar c : u"bcd"_s) {
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
        testing_support::drainEvents();
    }
    EXPECT_EQ(dialog->code(), u"ABCD"_s);
    EXPECT_EQ(dialog->focusedBox(), 4);

    // Emptying box 3 goes back to box 2; emptying box 0 stays.
    dialog->box(3)->lineEdit()->setFocus();
    press(Qt::Key_Backspace);
    EXPECT_EQ(dialog->code(), u"ABC"_s);
    EXPECT_EQ(dialog->focusedBox(), 2);
    dialog->box(0)->lineEdit()->setFocus();
    // Puts the cursor behind the letter without selecting it; at position 0 Backspace would have
    // nothing to delete.
    dialog->box(0)->lineEdit()->end(false);
    press(Qt::Key_Backspace);
    EXPECT_EQ(dialog->focusedBox(), 0);
    EXPECT_EQ(dialog->box(0)->text(), QString());

    // Backspace in an empty box moves back without emptying anything.
    dialog->box(4)->lineEdit()->setFocus();
    press(Qt::Key_Backspace);
    EXPECT_EQ(dialog->focusedBox(), 3);
    // A and D are gone, and code() joins what is left in boxes 1 and 2 without marking the empty
    // ones.
    EXPECT_EQ(dialog->code(), u"BC"_s);
}

TEST_F(DesktopQrReaderDialogTest, APastedCodeFillsEveryBox) {
    DesktopQrReaderDialog* dialog = openReader();
    QLineEdit* first = dialog->box(0)->lineEdit();
    first->setFocus();
    // All seven characters arrive in box 0 in one insert. The space and the tab at the ends are
    // dropped and the remaining five are spread over the boxes.
    first->insert(u" xy7kq\t"_s);
    testing_support::drainEvents();
    EXPECT_EQ(dialog->code(), u"XY7KQ"_s);
    for (int i = 0; i < DesktopQrReaderDialog::kCodeLength; ++i) EXPECT_EQ(dialog->box(i)->text().size(), 1);
    EXPECT_EQ(dialog->focusedBox(), 4);
    EXPECT_TRUE(linkButton()->isEnabled());

    // Longer than the boxes: what does not fit is dropped.
    dialog->box(3)->lineEdit()->setFocus();
    // The selection makes the insert replace the K. From box 3 on, a and b take boxes 3 and 4 and
    // c has no box left, so XY7KQ becomes XY7AB.
    dialog->box(3)->lineEdit()->selectAll();
    dialog->box(3)->lineEdit()->insert(u"abc"_s);
    testing_support::drainEvents();
    EXPECT_EQ(dialog->code(), u"XY7AB"_s);
}

TEST_F(DesktopQrReaderDialogTest, LinkClosesWithTheCodeAsTyped) {
    openReader();
    for (int i = 0; i < 5; ++i) typeInto(i, QStringList{u"a"_s, u" "_s, u"b"_s, u"c"_s, u"d"_s}[i]);
    click(*linkButton());
    ASSERT_TRUE(answer_->has_value());
    ASSERT_TRUE(answer_->value().has_value());
    // The space typed into box 1 is part of the answer; trimming does not touch it.
    EXPECT_EQ(answer_->value()->toString(), u"A BCD"_s);
}

TEST_F(DesktopQrReaderDialogTest, TheCloseIconClosesWithoutACode) {
    openReader();
    typeInto(0, u"abcde"_s);
    click(get(u"tid_close"_s));
    ASSERT_TRUE(answer_->has_value());
    // The slot is filled but its result is empty, although text had been typed.
    EXPECT_FALSE(answer_->value().has_value());
}

struct QrReaderHelpCase {
    const char* name;
    std::optional<QString> title;
    bool canOpen;
    bool shown;
};

class DesktopQrReaderHelpTest : public DesktopQrReaderDialogTest,
                                public testing::WithParamInterface<QrReaderHelpCase> {};

TEST_P(DesktopQrReaderHelpTest, TheHelpActionOnlyWhenTheCardCanBeShown) {
    // Captured by reference below, so openHelp may only be called while this test body is running.
    int opened = 0;
    DesktopQrReaderDialog::Dependencies dependencies{.helpTitle = [] { return GetParam().title; }};
    if (GetParam().canOpen) dependencies.openHelp = [&opened](QWidget*) { ++opened; };
    DesktopQrReaderDialog* dialog = openReader(std::move(dependencies));
    EXPECT_EQ(dialog->hasHelp(), GetParam().shown);
    // The action's object name ends in its title. Without a title the lookup uses "none", which
    // must find nothing.
    auto* help = find<QAbstractButton>(u"bar_right_side_action_"_s + GetParam().title.value_or(u"none"_s));
    EXPECT_EQ(help != nullptr, GetParam().shown);
    if (!help) return;
    EXPECT_EQ(help->toolTip(), *GetParam().title);
    click(*help);
    EXPECT_EQ(opened, 1);
}

// Both parts are needed: the second case has a callback but no title, the third a title but no
// callback.
INSTANTIATE_TEST_SUITE_P(Help, DesktopQrReaderHelpTest,
                         testing::Values(QrReaderHelpCase{"cardAndAccount", u"Link a device"_s, true, true},
                                         QrReaderHelpCase{"noCardOrAccount", std::nullopt, true, false},
                                         QrReaderHelpCase{"nothingToOpenWith", u"Link a device"_s, false, false}),
                         [](const testing::TestParamInfo<QrReaderHelpCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
