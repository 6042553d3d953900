/*
 * Asks a question and hands Yes or No to onResult. Both buttons and Esc end in answer(), which
 * takes the first answer only and closes the dialog after the callback. Ticks go to the countdown,
 * whose callback updateYes changes the existing Yes button in place.
 */
#include "app/widget/dialogs/new_confirm_dialog.h"

#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NewConfirmDialog::NewConfirmDialog(Options options, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)) {
    QVBoxLayout* column = alertColumn(options_.title);
    QLabel* message = TextT(u"dialog_message"_s, options_.message, {}, this);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(TextButtonT(
        u"tid_confirm_dialog_cancel"_s, ButtonText::NO().text(), [this] { answer(false); }, this));
    yes_ = TextButtonT(
        u"tid_confirm_dialog_ok"_s, ButtonText::YES().text(), [this] { answer(true); }, this);
    row->addWidget(yes_);
    column->addLayout(row);
    setEscapeAction([this] { answer(false); });
    // Sets the state before the first tick: with a delay of 3 Yes starts disabled as "(3) " and
    // its label, with 0 it is enabled at once.
    updateYes();
}

void NewConfirmDialog::updateYes() {
    const QString label = ButtonText::YES().text();
    const int left = countdown_.remaining();
    yes_->setText(left > 0 ? MobileConfirmDialog::withCountdown(label, left) : label);
    yes_->setEnabled(left == 0);
    setSubmitButton(yes_);
}

void NewConfirmDialog::tick() { countdown_.tick(); }

void NewConfirmDialog::answer(bool yes) {
    // onResult may still be running when a second press or Esc arrives; the flag is never reset,
    // so later answers are dropped.
    if (answering_) return;
    answering_ = true;
    if (!options_.onResult) {
        closeWith(QVariant(yes));
        return;
    }
    guarded(this, options_.onResult(yes), [this, yes] { closeWith(QVariant(yes)); });
}

void NewConfirmDialog::showConfirmDialog(QWidget* context, NewConfirmDialog* dialog) {
    auto showing = PopupStack::showInPopup(context, dialog);
    (void)showing;  // the answer goes to the dialog's callback
}
