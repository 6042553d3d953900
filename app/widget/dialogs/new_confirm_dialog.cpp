#include "app/widget/dialogs/new_confirm_dialog.h"

#include "app/utils/device_clock.h"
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
    setTitle(options_.title);
    setMinimumWidth(320);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->addWidget(titleLabel(u"dialog_title"_s, options_.title, 20, this));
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
    if (options_.delaySeconds > 0) {
        countdown_ = options_.delaySeconds;
        startedMs_ = DeviceClock::nowMillis();
        timer_.setInterval(1000);
        connect(&timer_, &QTimer::timeout, this, &NewConfirmDialog::tick);
        timer_.start();
    }
    updateYes();
}

void NewConfirmDialog::updateYes() {
    const QString label = ButtonText::YES().text();
    yes_->setText(countdown_ > 0 ? MobileConfirmDialog::withCountdown(label, countdown_) : label);
    yes_->setEnabled(countdown_ == 0);
    setSubmitButton(yes_);
}

void NewConfirmDialog::tick() {
    if (countdown_ <= 0) {
        timer_.stop();
        return;
    }
    const qint64 now = DeviceClock::nowMillis();
    if (now < startedMs_) {
        // The clock went back: count on from where the countdown stands.
        startedMs_ = now - qint64(options_.delaySeconds - countdown_) * 1000;
        return;
    }
    const int left = std::max(0, options_.delaySeconds - static_cast<int>((now - startedMs_) / 1000));
    if (left >= countdown_) return;
    countdown_ = left;
    if (countdown_ == 0) timer_.stop();
    updateYes();
}

void NewConfirmDialog::answer(bool yes) {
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
