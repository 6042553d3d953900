/*
 * Takes a PIN in a small form, hands it to the injected check and turns the answer into a closed
 * popup or a message under the field. The quit button and Enter both lead to submit, which starts
 * the asynchronous check; showResult then looks at the lock-out first and at the answer second.
 * The error label is shared by the length hint while typing, by submit, which empties it, and by
 * the result.
 */
#include "app/dialogs/unlock_pin_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QString unlockPinText(const QString& key) { return LocKey(u"app_constants"_s, key).text(); }
}  // namespace

UnlockPinDialog::UnlockPinDialog(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_unlock_pin_dialog"_s);
    setAccessibleName(u"UnlockPinDialog"_s);
    setMaximumWidth(kMaxWidth);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(unlockPinText(u"unlock_pin"_s), this);
    title->setObjectName(u"tid_unlock_pin_title"_s);
    layout->addWidget(title);

    pin_ = new QLineEdit(this);
    pin_->setObjectName(u"page_login::set_pin_title"_s);
    pin_->setPlaceholderText(LocKey(u"page_login"_s, u"set_pin_title"_s).text());
    pin_->setToolTip(unlockPinText(u"unlock_tool_tip"_s));
    pin_->setEchoMode(QLineEdit::Password);
    // QLineEdit reports Enter only for text its validator accepts. With a lower bound of 0 a short
    // or empty entry is accepted too, so Enter submits it just as the button does; a letter or a
    // seventh digit cannot be typed.
    pin_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,%1}"_s.arg(kMaxDigits)), pin_));
    pin_->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(pin_);
    error_ = new QLabel(this);
    error_->setObjectName(u"tid_unlock_pin_error"_s);
    error_->setWordWrap(true);
    layout->addWidget(error_);
    // Typing clears a message shown; its own checks never block the button.
    connect(pin_, &QLineEdit::textEdited, this, [this] {
        const QString typed = pin_->text().trimmed();
        error_->setText(typed.size() < 4 ? unlockPinText(u"error_message_pin"_s) : QString());
    });
    connect(pin_, &QLineEdit::returnPressed, this, &UnlockPinDialog::submit);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(unlockPinText(u"cancel"_s), this);
    cancel->setObjectName(u"tid_unlock_pin_cancel"_s);
    connect(cancel, &QPushButton::clicked, this, &UnlockPinDialog::cancel);
    quit_ = new QPushButton(unlockPinText(u"quit"_s).toUpper(), this);
    quit_->setObjectName(u"tid_unlock_pin_quit"_s);
    quit_->setDefault(true);
    connect(quit_, &QPushButton::clicked, this, &UnlockPinDialog::submit);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(quit_);
    layout->addLayout(buttons);
}

QString UnlockPinDialog::lockedOutText(const QDateTime& since, const QDateTime& now) {
    // Integer division drops the started minute: 59 seconds gone still says 3, 60 says 2, 120 says
    // 1. The clamp keeps 1 once 180 seconds have passed, and 3 if the clock now stands before
    // `since`.
    const qint64 minutes = since.secsTo(now) / 60;
    return StringExtensions::inject(unlockPinText(u"try_in_n_minutes"_s), std::clamp<qint64>(3 - minutes, 1, 3));
}

QString UnlockPinDialog::errorText() const { return error_->text(); }

void UnlockPinDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UnlockPinDialog::cancel() {
    // Finishing without a value is what tells the opener that no PIN was accepted.
    if (BlurredPopup* popup = BlurredPopup::containing(this)) popup->finish();
}

void UnlockPinDialog::submit() {
    // One check at a time: a double press must not count as two wrong tries.
    if (checking_) return;
    checking_ = true;
    error_->clear();
    guarded(this, dependencies_.comparePin(pin_->text()), [this](bool accepted) {
        // Released before the result shows, so a wrong entry can be followed by another try.
        checking_ = false;
        showResult(accepted);
    });
}

void UnlockPinDialog::showResult(bool accepted) {
    // Asked after the check has run, so the wrong try that locks entry already reports the
    // minutes. The lock also outranks an accepted answer: while it lasts the popup stays open.
    if (const auto lockedSince = dependencies_.lockedSince()) {
        const QString text = lockedOutText(*lockedSince, dependencies_.now());
        error_->setText(text);
        dependencies_.logWarning(u"Wrong PIN code. "_s + text);
        return;
    }
    if (accepted) {
        dependencies_.logWarning(u"Valid PIN code"_s);
        if (BlurredPopup* popup = BlurredPopup::containing(this)) popup->finish(QVariant(true));
        return;
    }
    const QString text = unlockPinText(u"wrong_pin_code"_s);
    error_->setText(text);
    dependencies_.logWarning(text);
}
