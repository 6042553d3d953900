/*
 * Builds a small framed form for a numeric code and passes what was typed to checkCode. The Quit
 * button, also reached with Enter, runs validateAndAct, which calls onQuit for an accepted code or
 * resets the field for another try. The close button and Esc leave without checking anything.
 */
#include "app/dialogs/quit/quit_shortcut_dialog.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QuitShortcutDialog::QuitShortcutDialog(Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_quit_shortcut_dialog"_s);
    setTitle(u"Enter Code"_s);
    setPreferredWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 20);
    layout->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(titleLabel(u"tid_quit_shortcut_title"_s, u"Enter Code"_s, 20, this), 1);
    // Closing does nothing else: the App runs on.
    titleRow->addWidget(makeCloseButton([this] { closeWith(); }, u"tid_quit_shortcut_close"_s));
    setEscapeAction([this] { closeWith(); });
    layout->addLayout(titleRow);

    code_ = new QLineEdit(this);
    code_->setObjectName(u"tid_quit_shortcut_code"_s);
    code_->setAccessibleName(u"Code"_s);
    code_->setMaxLength(kMaxDigits);
    // With kMaxDigits at 10 the pattern becomes \d{0,10}: letters and an eleventh digit are
    // refused while typing, and the empty field stays valid.
    code_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,%1}"_s.arg(kMaxDigits)), code_));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(code_);
    error_ = new QLabel(this);
    error_->setObjectName(u"tid_quit_shortcut_error"_s);
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, KitColors::kRed);
    error_->setPalette(red);
    error_->hide();
    layout->addWidget(error_);
    auto* note = new QLabel(u"Contact Kestrova support for\nyour one time quit code"_s, this);
    note->setObjectName(u"tid_quit_shortcut_note"_s);
    layout->addWidget(note);

    // Enter in the field presses it, through the frame.
    ProgressButton* quit = dialogButton(
        u"tid_btn_quit"_s, u"Quit"_s, ButtonStyles::PRIMARY_WHITE(), [this] { validateAndAct(); }, this);
    layout->addWidget(quit, 0, Qt::AlignHCenter);
    setSubmitButton(quit);
    setFirstField(code_);
    code_->setFocus();
}

// Empty until a rejected code comes back with a lock text.
QString QuitShortcutDialog::errorText() const { return error_->text(); }

void QuitShortcutDialog::validateAndAct() {
    // One check at a time: a double press must not count as two wrong tries.
    if (checking_) return;
    checking_ = true;
    guarded(this, dependencies_.checkCode(code_->text()), [this](bool accepted) {
        // Cleared before the result is looked at, so the next press after a rejected code starts a
        // new check.
        checking_ = false;
        if (accepted) {
            // The App ends; the dialog stays until it does.
            dependencies_.onQuit();
            return;
        }
        code_->clear();
        code_->setFocus();
        // Asked after the check, so a lock caused by this very try shows at once. An empty text,
        // or no lockedText function, hides the label and removes a message left by an earlier try.
        const QString locked = dependencies_.lockedText ? dependencies_.lockedText() : QString();
        error_->setText(locked);
        error_->setVisible(!locked.isEmpty());
    });
}
