/*
 * Puts a markdown text and one OK button into an alert column. OK closes without a value, and
 * showConfirmDialog waits for the popup to end and drops its result, so a caller learns only that
 * the message is gone.
 */
#include "app/widget/dialogs/ok_cancel_dialog.h"

#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OkCancelDialog::OkCancelDialog(const QString& title, const QString& message, QWidget* parent) : DialogFrame(parent) {
    QVBoxLayout* column = alertColumn(title);
    auto* text = new MarkdownText(
        message,
        {.textStyle = TextStyle{.color = KitColors::kTextMuted, .fontSize = 14, .fontFamily = KitFonts::kRegular}},
        this);
    text->setObjectName(u"dialog_message"_s);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The localization key serves as the button's id, so the id stays the same whatever the
    // language of the label.
    QPushButton* ok = TextButtonT(
        ButtonText::OK().mapKey(), ButtonText::OK().text(), [this] { closeWith(); }, this);
    row->addWidget(ok);
    column->addLayout(row);
    setSubmitButton(ok);
    // No Cancel and no close icon: Esc does nothing.
}

QCoro::Task<void> OkCancelDialog::showConfirmDialog(QWidget* context, OkCancelDialog* dialog) {
    auto showing = PopupStack::showInPopup(context, dialog);
    // Nothing touches the dialog after this wait.
    co_await std::move(showing);
}
