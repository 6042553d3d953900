/*
 * Lays out a code entry form as a plain widget meant to sit inside a BlurredPopup, which it looks
 * up when it has to close. Enter and the Quit button both lead to validateAndAct, which waits for
 * checkCode and then either calls onQuit or empties the field and shows the lock text.
 */
#include "app/dialogs/quit_shortcut_dialog.h"

#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QuitShortcutDialog::QuitShortcutDialog(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_quit_shortcut_dialog"_s);
    setAccessibleName(u"QuitShortcutDialog"_s);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(u"Enter Code"_s, this), 1);
    auto* close = new QPushButton(QString(QChar(0x2715)), this);
    close->setObjectName(u"tid_quit_shortcut_close"_s);
    close->setAccessibleName(u"Close"_s);
    close->setFlat(true);
    // The popup is looked up at the click, not kept from construction; outside a popup the button
    // does nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (BlurredPopup* popup = BlurredPopup::containing(this)) popup->finish();
    });
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    code_ = new QLineEdit(this);
    code_->setObjectName(u"tid_quit_shortcut_code"_s);
    // The pattern alone limits the length here: with kMaxDigits at 10, for example, it would read
    // \d{0,10}. It also matches no digits at all, so Enter in an empty field still emits
    // returnPressed and starts a check.
    code_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,%1}"_s.arg(kMaxDigits)), code_));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(code_, &QLineEdit::returnPressed, this, &QuitShortcutDialog::validateAndAct);
    layout->addWidget(code_);
    error_ = new QLabel(this);
    error_->setObjectName(u"tid_quit_shortcut_error"_s);
    error_->setWordWrap(true);
    layout->addWidget(error_);
    layout->addWidget(new QLabel(u"Contact Kestrova support for\nyour one time quit code"_s, this));

    auto* quit = new QPushButton(u"Quit"_s, this);
    quit->setObjectName(u"tid_btn_quit"_s);
    connect(quit, &QPushButton::clicked, this, &QuitShortcutDialog::validateAndAct);
    layout->addWidget(quit, 0, Qt::AlignHCenter);
    code_->setFocus();
}

QString QuitShortcutDialog::errorText() const { return error_->text(); }

void QuitShortcutDialog::validateAndAct() {
    // One check at a time: a double press must not count as two wrong tries.
    if (checking_) return;
    checking_ = true;
    guarded(this, dependencies_.checkCode(code_->text()), [this](bool accepted) {
        // Released for both outcomes, so a rejected code can be followed by another try.
        checking_ = false;
        if (accepted) {
            // The App ends; the dialog stays until it does.
            dependencies_.onQuit();
            return;
        }
        code_->clear();
        code_->setFocus();
        // The text is replaced after every rejected code, so an empty answer also wipes an earlier
        // message.
        error_->setText(dependencies_.lockedText());
    });
}
