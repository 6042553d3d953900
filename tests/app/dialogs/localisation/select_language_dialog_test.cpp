/*
 * Drives the language picker through its checkboxes and the keyboard and checks what it hands
 * back. The fixture shows the dialog and records its `finished` signal in two members, so a test
 * can tell a dialog that closed without an answer from one that is still open.
 */
#include "app/dialogs/localisation/select_language_dialog.h"

#include "app/widget/fields/checkbox_field.h"
#include "tests/support/screen_test.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SelectLanguageDialogTest : public testing_support::ScreenTest {
protected:
    SelectLanguageDialog* open() {
        dialog = show(new SelectLanguageDialog);
        QObject::connect(dialog, &DialogFrame::finished, [this](const BlurredPopup::Result& r) {
            finished = true;
            // A close may carry no result, so both its presence and its type are checked before
            // the list is read out.
            if (r && r->canConvert<std::vector<LangEnum>>()) chosen = r->value<std::vector<LangEnum>>();
        });
        return dialog;
    }
    SelectLanguageDialog* dialog = nullptr;
    bool finished = false;
    std::optional<std::vector<LangEnum>> chosen;
};

// The choice keeps the order of ticking; Enter downloads only once a language is ticked.
TEST_F(SelectLanguageDialogTest, TheChoiceKeepsTheOrderOfTicking) {
    open();
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(finished);
    for (const LangEnum language : {LangEnum::UK, LangEnum::DE, LangEnum::EN})
        dialog->box(language)->toggleByUser();
    // The second toggle unticks DE: UK, DE, EN becomes UK, EN, and the remaining languages keep
    // their places.
    dialog->box(LangEnum::DE)->toggleByUser();
    EXPECT_EQ(dialog->chosen(), (std::vector<LangEnum>{LangEnum::UK, LangEnum::EN}));
    EXPECT_EQ(dialog->box(LangEnum::UK)->accessibleName(), u"UK - "_s + LangEnumExt::title(LangEnum::UK));
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(finished);
    EXPECT_EQ(chosen, (std::vector<LangEnum>{LangEnum::UK, LangEnum::EN}));
}

// Esc closes without a choice.
TEST_F(SelectLanguageDialogTest, EscapeCancels) {
    open();
    dialog->box(LangEnum::FI)->toggleByUser();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(chosen);
}

}  // namespace
