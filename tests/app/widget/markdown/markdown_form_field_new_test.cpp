/*
 * Drives the markdown form field as a user would, with clicks, keys and toolbar buttons, and also
 * through its direct calls. The fixture builds a window holding the field and a popup host, and
 * records each text the field reports as changed or done. A field starts in its preview, switches
 * to the editor on demand and returns to the preview through the done button. The link tests go
 * one step further: they wait for the address sheet to appear in the window and fill it in.
 */
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/markdown/markdown_modal_input_url.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/markdown/markdown_toolbar_new.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window with the popup layer above its page, so the link sheet can open.
class MarkdownFormFieldTest : public testing::Test {
protected:
    // Builds a fresh window around a field with the given options. The two callbacks are
    // overwritten, so a test that sets its own loses them. A second call destroys the previous
    // window and its field, which leaves earlier references dangling, while the recorded texts
    // carry over.
    MarkdownFormFieldNew& make(MarkdownFormFieldNew::Options options) {
        window_ = std::make_unique<QWidget>();
        auto* stack = new QStackedLayout(window_.get());
        // Stacking all pages keeps the page visible while the popup host lies above it. The
        // default mode would show just one of the two.
        stack->setStackingMode(QStackedLayout::StackAll);
        auto* page = new QWidget(window_.get());
        auto* column = new QVBoxLayout(page);
        options.onChanged = [this](const QString& text) { changes_.append(text); };
        options.onDone = [this](const QString& text) { done_.append(text); };
        field_ = new MarkdownFormFieldNew(std::move(options), page);
        column->addWidget(field_);
        auto* host = new QWidget(window_.get());
        // The popup code looks for its host by this object name, so the sheet could not open
        // without it.
        host->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
        stack->addWidget(page);
        stack->addWidget(host);
        host->raise();
        host->hide();
        window_->resize(480, 400);
        // Visibility checks need this: a child widget counts as visible only when its window is
        // shown.
        window_->show();
        return *field_;
    }
    QWidget* preview() const { return field_->findChild<QWidget*>(u"markdown_preview"_s); }
    MarkdownText* previewText() const { return preview()->findChild<MarkdownText*>(); }

    std::unique_ptr<QWidget> window_;
    MarkdownFormFieldNew* field_ = nullptr;
    QStringList changes_;
    QStringList done_;
};

TEST_F(MarkdownFormFieldTest, ShowsThePreviewAndOpensTheEditorOnClickEnterOrSpace) {
    // The unknown key stands for the mouse click, so one loop covers all three ways in. Each pass
    // needs a new field, because the last one is already in its editor.
    for (Qt::Key key : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Space}) {
        auto& field = make({.label = u"Description"_s, .initialText = u"**Tidy** the room"_s});
        EXPECT_FALSE(field.isEditing());
        EXPECT_EQ(previewText()->text(), u"**Tidy** the room"_s);
        if (key == Qt::Key_unknown)
            QTest::mouseClick(preview(), Qt::LeftButton);
        else
            QTest::keyClick(preview(), key);
        EXPECT_TRUE(field.isEditing());
        EXPECT_TRUE(field.editor()->isVisible());
        EXPECT_TRUE(field.toolbar()->isVisible());
    }
}

TEST_F(MarkdownFormFieldTest, AReadOnlyFieldStaysInThePreview) {
    auto& field = make({.label = u"Description"_s, .readOnly = true, .initialText = u"Read me"_s});
    QTest::mouseClick(preview(), Qt::LeftButton);
    QTest::keyClick(preview(), Qt::Key_Return);
    // A direct call must be refused as well, not just the click and the key.
    field.bold();
    EXPECT_FALSE(field.isEditing());
    EXPECT_FALSE(field.editor()->isVisible());
    EXPECT_EQ(field.text(), u"Read me"_s);
}

TEST_F(MarkdownFormFieldTest, AcceleratorsWrapTheSelectionAndReportTheText) {
    auto& field = make({.label = u"Name"_s, .initialText = u"tidy room"_s});
    field.startEditing();
    field.setSelection({0, 4});
    QTest::keyClick(field.editor(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(field.text(), u"**tidy** room"_s);
    // The selection grows to take in the markers: 4 characters plus 2 on each side gives 0 to 8.
    // That is why the italic shortcut next wraps the bold markers too.
    EXPECT_EQ(field.selection(), (MarkdownFormatter::Selection{0, 8}));
    QTest::keyClick(field.editor(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(field.text(), u"_**tidy**_ room"_s);
    // The text now starts with the 10 characters of the wrapped word and a space, so "room" runs
    // from 11 to 15. With a selection, the link shortcut uses it as the address and opens no
    // sheet.
    field.setSelection({11, 15});
    QTest::keyClick(field.editor(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field.text(), u"_**tidy**_ [enter link description here](room)"_s);
    ASSERT_FALSE(changes_.isEmpty());
    EXPECT_EQ(changes_.last(), field.text());
    // One undo step takes the last markers off again.
    QTest::keyClick(field.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field.text(), u"_**tidy**_ room"_s);
}

TEST_F(MarkdownFormFieldTest, AnOperationBeforeAnyCursorAppendsAtTheEnd) {
    auto& field = make({.label = u"Name"_s, .initialText = u"Done"_s});
    field.toolbar()->boldButton()->click();
    EXPECT_TRUE(field.isEditing());
    EXPECT_EQ(field.text(), u"Done****"_s);
    // The markers are appended to the 4 characters of "Done", and the cursor goes between them at
    // 4 + 2 = 6, ready for typing.
    EXPECT_EQ(field.selection(), (MarkdownFormatter::Selection{6, 6}));
}

TEST_F(MarkdownFormFieldTest, TheInitialTextAndTheHarnessLeaveNoSelection) {
    auto& field = make({.label = u"Name"_s, .initialText = u"first"_s});
    field.startEditing();
    field.setSelection({0, 2});
    // Replacing the text drops the selection from 0 to 2. Were it kept, italic would wrap "se"
    // instead of adding its markers at the end.
    field.setText(u"second"_s);
    EXPECT_FALSE(field.selection().isValid());
    field.italic();
    EXPECT_EQ(field.text(), u"second__"_s);
}

TEST_F(MarkdownFormFieldTest, OnlyDoneLeavesTheEditorAndHandsOverTheText) {
    auto& field = make({.label = u"Name"_s, .initialText = u"a"_s});
    field.startEditing();
    QTest::keyClicks(field.editor(), u"bc"_s);
    // Losing the focus must not count as being done, or a click on the toolbar could close the
    // editor.
    field.editor()->clearFocus();
    EXPECT_TRUE(field.isEditing());
    EXPECT_TRUE(done_.isEmpty());
    field.toolbar()->doneButton()->click();
    EXPECT_FALSE(field.isEditing());
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(done_, QStringList{field.text()});
    EXPECT_EQ(previewText()->text(), field.text());
    EXPECT_EQ(changes_.last(), field.text());
}

TEST_F(MarkdownFormFieldTest, TheErrorTextIsShownAndDescribesTheField) {
    auto& field = make({.label = u"Name"_s, .errorText = u"Too short"_s});
    auto* error = field.findChild<QLabel*>(u"markdown_error"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Too short"_s);
    EXPECT_EQ(preview()->accessibleDescription(), u"Too short"_s);
    field.setErrorText(std::nullopt);
    EXPECT_FALSE(error->isVisible());
}

TEST_F(MarkdownFormFieldTest, ThePreviewHeightFollowsTheMaximumLines) {
    auto& field = make({.label = u"Name"_s, .maxLines = 3, .initialText = u"x"_s});
    // Three lines of 20 plus 40 make 100. An empty text has no maximum at all, whatever the line
    // count.
    EXPECT_EQ(field.previewMaximumHeight(), 3 * 20 + 40);
    field.setText(QString());
    EXPECT_EQ(field.previewMaximumHeight(), std::nullopt);
}

TEST_F(MarkdownFormFieldTest, LinkWithoutSelectionAsksForTheAddressAndInsertsItAtTheCursor) {
    auto& field = make({.label = u"Name"_s, .initialText = u"see "_s});
    field.startEditing();
    field.setSelection({4, 4});
    field.toolbar()->linkButton()->click();
    MarkdownModalInputUrl* sheet = nullptr;
    // The sheet may appear only after the click has returned, so the test polls for it and keeps
    // the pointer it finds.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return (sheet = window_->findChild<MarkdownModalInputUrl*>()) != nullptr; }));
    QTest::keyClicks(sheet->input(), u"example.org"_s);
    QTest::keyClick(sheet->input(), Qt::Key_Return);
    EXPECT_EQ(field.text(), u"see [enter link description here](http://example.org)"_s);
    EXPECT_EQ(field.selection(), (MarkdownFormatter::Selection{int(field.text().size()), int(field.text().size())}));
}

TEST_F(MarkdownFormFieldTest, AnEmptyAddressOnlyClosesTheSheet) {
    auto& field = make({.label = u"Name"_s, .initialText = u"see"_s});
    field.link();
    MarkdownModalInputUrl* sheet = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return (sheet = window_->findChild<MarkdownModalInputUrl*>()) != nullptr; }));
    // The layer is looked up before submitting, while the sheet is surely still inside it.
    auto* layer = BlurredPopup::containing(sheet);
    ASSERT_NE(layer, nullptr);
    sheet->submit();
    EXPECT_TRUE(layer->finished());
    EXPECT_EQ(field.text(), u"see"_s);
}

}  // namespace
