/*
 * Takes a new password from a code lookup to a finished reset. The first show event queues a
 * single lookup of the address behind the code; an error closes the dialog, while an answer fills
 * email_ and replaces the spinner with the form. Typing writes into password_ and
 * confirmPassword_, and the save condition, the field checks and the submit all read those two
 * values rather than the line edits. A submit validates, awaits the reset, then shows a toast and
 * closes.
 */
#include "app/dialogs/reset_password_dialog.h"

#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QIcon resetPasswordGlyph(char16_t glyph) {
    QPixmap picture(24, 24);
    // A new QPixmap has undefined pixels, so it is cleared before the glyph is painted on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(MaterialIcons::font(20));
    painter.setPen(KitColors::kTextGrey);
    painter.drawText(picture.rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph));
    return QIcon(picture);
}

}  // namespace

// Only the spinner is made here. The head, the fields and their error labels stay null until the
// lookup succeeds, which is what initialized() reports.
MobileResetPasswordDialog::MobileResetPasswordDialog(Dependencies dependencies, std::optional<QString> code,
                                                     QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), code_(std::move(code)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    spinner_ = new ProgressButton({.testId = u"tid_reset_password_loading"_s,
                                   .style = ButtonStyles::PRIMARY_WHITE(),
                                   .busy = true,
                                   .spinnerColor = KitColors::kOnColour,
                                   .height = 50,
                                   .width = 50},
                                  this);
    // Disabled, the button takes no clicks and serves only as a busy sign.
    spinner_->setEnabled(false);
    column->addWidget(spinner_, 0, Qt::AlignCenter);
}

void MobileResetPasswordDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again; without the flag a second lookup
    // would run and build a second form.
    if (lookupStarted_) return;
    lookupStarted_ = true;
    // Once the dialog is settled in its layer, so that a refused code can close it.
    QMetaObject::invokeMethod(
        this, [this] { startLookup(); }, Qt::QueuedConnection);
}

// A missing code is looked up as an empty string, so the answer of getResetEmail also decides that
// case.
void MobileResetPasswordDialog::startLookup() {
    auto looking = dependencies_.getResetEmail(code_.value_or(QString()));
    guarded(this, std::move(looking), [this](platform::Expected<QString> email) {
        if (!email) {
            // A message of blanks only, such as two spaces, trims to empty and the dialog closes
            // without a toast.
            const QString message = email.error().message;
            if (!message.trimmed().isEmpty()) toast(message, true);
            closeDialog();
            return;
        }
        email_ = *email;
        buildContent();
    });
}

// The field keeps a reference to `store`, so it must live as long as the field does; both callers
// pass members of this dialog. The store stays unset until the user first types, and clearing the
// field afterwards leaves an empty string, not an unset value.
QLineEdit* MobileResetPasswordDialog::passwordField(const QString& key, std::optional<QString>& store) {
    const LocKey label(u"page_login"_s, key);
    auto* field = new QLineEdit(this);
    field->setObjectName(label.mapKey());
    field->setPlaceholderText(label.text());
    field->setAccessibleName(label.text());
    field->setEchoMode(QLineEdit::Password);
    field->addAction(resetPasswordGlyph(DialogIcons::kLockOutline), QLineEdit::LeadingPosition);
    QAction* eye = field->addAction(resetPasswordGlyph(DialogIcons::kVisibility), QLineEdit::TrailingPosition);
    // togglePasswords() finds this action by the "::eye" suffix; the lock icon has no such name
    // and so keeps its picture.
    eye->setObjectName(label.mapKey() + u"::eye"_s);
    eye->setToolTip(label.text());
    connect(eye, &QAction::triggered, this, [this] { togglePasswords(); });
    // textEdited fires for user input only: a setText() from code would leave the store unchanged.
    connect(field, &QLineEdit::textEdited, this, [this, &store](const QString& text) {
        store = text;
        if (head_) head_->refresh();
    });
    return field;
}

void MobileResetPasswordDialog::buildContent() {
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(16, 0, 16, 0);
    form->addStretch();
    if (email_) {
        form->addWidget(TextT(u"tid_reset_password_email"_s, u"for "_s + *email_, {}, body));
        form->addSpacing(12);
    }
    passwordField_ = passwordField(u"hint_password_text"_s, password_);
    passwordError_ = TextT(u"tid_reset_password_error"_s, QString(), TextStyle{.color = KitColors::kRed}, body);
    confirmField_ = passwordField(u"hint_confirm_password_text"_s, confirmPassword_);
    confirmError_ = TextT(u"tid_reset_confirm_error"_s, QString(), TextStyle{.color = KitColors::kRed}, body);
    passwordError_->hide();
    confirmError_->hide();
    form->addWidget(passwordField_);
    form->addWidget(passwordError_);
    form->addSpacing(12);
    form->addWidget(confirmField_);
    form->addWidget(confirmError_);
    form->addStretch();

    // The head's callbacks hold a QPointer, which turns null once the dialog is deleted, so a late
    // call returns early instead of using a dead object.
    const QPointer<MobileResetPasswordDialog> self(this);
    head_ = new BasicDialogHead(body,
                                {.title = locText(u"page_login"_s, u"reset_your_password"_s),
                                 .onSave = [self]() -> QCoro::Task<bool> {
                                     if (!self) co_return true;
                                     auto submitting = self->onSubmit();
                                     co_return co_await std::move(submitting);
                                 },
                                 .canSave = [self] { return self && self->onValidation(); },
                                 .saveText = locText(u"global"_s, u"save"_s),
                                 .cancelText = locText(u"global"_s, u"cancel"_s),
                                 .style = AppStyleEnum::CHILD_STYLE},
                                this);
    head_->setFirstField(passwordField_);
    // The spinner leaves the layout at once, but deleteLater() destroys it only when control is
    // back in the event loop.
    layout()->removeWidget(spinner_);
    spinner_->deleteLater();
    spinner_ = nullptr;
    layout()->addWidget(head_);
    // A child created under an already visible parent starts hidden, so the head is shown before
    // the field asks for focus.
    head_->show();
    passwordField_->setFocus();
}

// Two unset values compare equal, hence the tests on password_ first. "abc" against an unset
// confirmation gives false, "abc" against "abc" true. The password rule itself is applied in
// validateFields().
bool MobileResetPasswordDialog::onValidation() const {
    return password_ && !password_->isEmpty() && password_ == confirmPassword_;
}

// Either eye switches both fields. From the hidden start, one tap makes hidePasswords_ false,
// shows both texts and sets both eyes to kVisibilityOff.
void MobileResetPasswordDialog::togglePasswords() {
    hidePasswords_ = !hidePasswords_;
    for (QLineEdit* field : {passwordField_, confirmField_}) {
        if (!field) continue;
        field->setEchoMode(hidePasswords_ ? QLineEdit::Password : QLineEdit::Normal);
        for (QAction* action : field->actions())
            if (action->objectName().endsWith(u"::eye"_s))
                action->setIcon(
                    resetPasswordGlyph(hidePasswords_ ? DialogIcons::kVisibility : DialogIcons::kVisibilityOff));
    }
}

// Both values are checked even when the first fails, so each label gets its own message and an
// outdated one is cleared. The error labels must exist, so this runs only after buildContent().
bool MobileResetPasswordDialog::validateFields() {
    const Validators::Validator rule = Validators::passwordValidator();
    bool ok = true;
    for (auto [value, error] : {std::pair{&password_, passwordError_}, std::pair{&confirmPassword_, confirmError_}}) {
        const std::optional<QString> message = rule(*value);
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
        ok = ok && !message;
    }
    return ok;
}

QCoro::Task<bool> MobileResetPasswordDialog::onSubmit() {
    if (!validateFields()) co_return true;  // the fields say why; nothing is sent
    if (code_) {
        // The dialog can be deleted while the reset is awaited. After the await, only the local
        // result is read until `self` has been checked.
        const QPointer<MobileResetPasswordDialog> self(this);
        auto resetting = dependencies_.resetPassword(password_.value_or(QString()), *code_);
        const platform::Expected<bool> reset = co_await std::move(resetting);
        // A failed reset leaves the dialog open, with no toast.
        if (!reset || !*reset) co_return false;
        if (!self) co_return true;
        toast(locText(u"page_login"_s, u"toast_set_new_password"_s), false);
    }
    closeDialog();
    co_return true;
}

void MobileResetPasswordDialog::toast(const QString& text, bool error) {
    TopToast::show(TopToast::overlayFor(this), {.text = text, .type = error ? ToastType::ERROR : ToastType::SUCCESS});
}

// closed() is emitted even when no BlurredPopup holds the dialog, so a host of another kind still
// learns that it is done.
void MobileResetPasswordDialog::closeDialog() {
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish();
    Q_EMIT closed();
}
