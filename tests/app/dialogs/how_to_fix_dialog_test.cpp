/*
 * Opens the how-to-fix dialog in a test window and checks its buttons, its height limit, how it
 * closes, and whether its text widget renders Markdown for marked-up and plain text.
 */
#include "app/dialogs/how_to_fix_dialog.h"
#include "app/widget/markdown/markdown_text.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HowToFixDialogTest : public DialogTestWindow {};

TEST_F(HowToFixDialogTest, OnlyTheCloseIconClosesIt) {
    auto answer = open(new HowToFixDialog(u"Open **Settings**, then [help](https://example.org/help)."_s));
    ASSERT_EQ(window().popupOverlay()->findChildren<HowToFixDialog*>().size(), 1);
    HowToFixDialog* dialog = window().popupOverlay()->findChildren<HowToFixDialog*>().front();
    // A head with the close icon and no title, no OK or Cancel under the text.
    QStringList buttons;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) buttons << button->objectName();
    // Compares the whole list, so an extra button of any kind, even an unnamed one, fails here.
    EXPECT_EQ(buttons, QStringList{u"global::close"_s});
    EXPECT_TRUE(dialog->findChild<MarkdownText*>()->showsMarkdown());
    EXPECT_LE(dialog->maximumHeight(), HowToFixDialog::kMaxHeight);

    press(Qt::Key_Return);
    // The answer is filled when the dialog closes, so an empty one after Return means it is still
    // open.
    EXPECT_FALSE(answer->has_value()) << "Enter is no way out";
    click(get(u"global::close"_s));
    EXPECT_TRUE(answer->has_value());
}

TEST_F(HowToFixDialogTest, PlainTextStaysPlain) {
    open(new HowToFixDialog(u"Ask a parent to allow the app"_s));
    EXPECT_FALSE(find<MarkdownText>(u"tid_how_to_fix_text"_s)->showsMarkdown());
}

}  // namespace
