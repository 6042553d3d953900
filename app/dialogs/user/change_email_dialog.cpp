/*
 * Builds the form for a member's new sign-in address and runs its save as a chain: the form's
 * validators, emailValidation, then the inviteEmailLogin dependency. A stage starts only when the
 * one before it passed, and a failure in either asynchronous stage ends the saving state and puts
 * its text under the address field. isSaving_ spans both asynchronous stages and blocks a second
 * save as well as cancel. The dialog closes with the confirmation text only after the invitation
 * succeeded.
 */
#include "app/dialogs/user/change_email_dialog.h"

#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"
#include "platform/core/error_codes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kChangeEmailMailGlyph = 0xe0be;  // email

QString changeEmailText(const QString& page, const QString& key) { return locText(page, key); }

// Joins page and key with "::", so "page_login" and "hint_password_text" give
// "page_login::hint_password_text".
QString changeEmailFieldId(const QString& page, const QString& key) { return page + u"::"_s + key; }

}  // namespace

// Whether currentEmail has a value picks the variant: without one, the title and the field label
// speak of adding an address and the read-only field with the current address is left out.
ChangeEmailDialog::ChangeEmailDialog(Dependencies dependencies, std::optional<QString> currentEmail, QString userId,
                                     QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      currentEmail_(std::move(currentEmail)),
      userId_(std::move(userId)) {
    setObjectName(u"tid_change_email_dialog"_s);
    const bool adding = !currentEmail_;
    const QString title = changeEmailText(u"page_group_view"_s, adding ? u"add_email"_s : u"change_email"_s);
    setTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 0, 24, 0);
    bar->addWidget(titleLabel(u"dialog_title"_s, title, 24, this), 1);
    close_ = makeCloseButton([this] { cancel(); }, u"change_email_close_overlay"_s);
    // The title keeps its place while the icon is hidden during a save.
    QSizePolicy keepPlace = close_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    close_->setSizePolicy(keepPlace);
    bar->addWidget(close_);
    column->addLayout(bar);
    column->addSpacing(12);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    // The form follows the size of the scroll area, so the stretch after the last field has room
    // to push the fields to the top. Only the form scrolls; the title bar and the button row stay
    // in place.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    auto* fields = new QVBoxLayout(form_);
    fields->setContentsMargins(24, 16, 24, 0);
    fields->setSpacing(4);
    if (currentEmail_) {
        fields->addWidget(new InputField({.id = changeEmailFieldId(u"page_group_view"_s, u"current_email_address"_s),
                                          .label = changeEmailText(u"page_group_view"_s, u"current_email_address"_s),
                                          .initialValue = *currentEmail_,
                                          .readOnly = true,
                                          .prefixIcon = InputField::makeIcon(kChangeEmailMailGlyph)},
                                         form_));
    }
    const QString emailKey = adding ? u"email_field_name"_s : u"new_email_address"_s;
    email_ = new InputField({.id = changeEmailFieldId(u"page_group_view"_s, emailKey),
                             .label = changeEmailText(u"page_group_view"_s, emailKey),
                             .onChanged = [this](const QString&) { clearEmailError(); },
                             .validator = [](const std::optional<QString>& value) -> std::optional<QString> {
                                 // Blank input gets its own message before the format is looked
                                 // at. Both checks trim because save sends the trimmed address:
                                 // spaces around a good address do not refuse it.
                                 if (!value || value->trimmed().isEmpty())
                                     return changeEmailText(u"app_constants"_s, u"error_message_email_empty"_s);
                                 return Validators::emailValidator(
                                     value->trimmed(), changeEmailText(u"app_constants"_s, u"error_message_email"_s));
                             },
                             .maxLength = 320,
                             .inputMethodHints = Qt::ImhEmailCharactersOnly,
                             .prefixIcon = InputField::makeIcon(kChangeEmailMailGlyph)},
                            form_);
    fields->addWidget(email_);
    password_ =
        passwordField(u"hint_password_text"_s, changeEmailText(u"page_login"_s, u"hint_password_text"_s), form_);
    fields->addWidget(password_);
    confirm_ = passwordField(u"hint_confirm_password_text"_s,
                             changeEmailText(u"page_login"_s, u"hint_confirm_password_text"_s), form_);
    fields->addWidget(confirm_);
    fields->addStretch(1);
    scroll->setWidget(form_);
    column->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(8);
    cancel_ = dialogButton(
        u"global::cancel"_s, changeEmailText(u"global"_s, u"cancel"_s), ButtonStyles::SECONDARY(), [this] { cancel(); },
        this);
    save_ = dialogButton(
        u"global::save"_s, changeEmailText(u"global"_s, u"save"_s), ButtonStyles::PRIMARY(), [this] { save(); }, this);
    row->addWidget(cancel_);
    row->addWidget(save_);
    column->addLayout(row);
    setSubmitButton(save_);
    // Escape takes the same path as the Cancel button, so it too does nothing while a save runs.
    setEscapeAction([this] { cancel(); });
    setFirstField(email_->editor());
    setMaximumWidth(620);
    setPreferredWidth(620);
}

// Builds both password fields. The key decides the validator as well as the id: the confirm key
// gets the comparison with the first field, any other key the password rules.
InputField* ChangeEmailDialog::passwordField(const QString& key, const QString& label, QWidget* parent) {
    const bool confirming = key == u"hint_confirm_password_text";
    InputField::Validator check;
    if (confirming)
        check = [this](const std::optional<QString>& value) -> std::optional<QString> {
            // Reads password_ when the check runs, not when the field is built, so it compares
            // with what the first field holds at that moment. A missing value counts as empty
            // text: two empty fields match here, and judging the password itself is left to the
            // first field's validator.
            if (value.value_or(QString()) == (password_ ? password_->text() : QString())) return std::nullopt;
            return changeEmailText(u"app_constants"_s, u"error_message_password_not_match"_s);
        };
    else
        check = Validators::passwordValidator();
    auto* eye = new KsIconButton({.glyph = DialogIcons::kVisibility,
                                  .onPressed = [this] { togglePasswords(); },
                                  .tooltip = label,
                                  .iconSize = 20},
                                 nullptr);
    eye->setObjectName(changeEmailFieldId(u"page_login"_s, key) + u"::eye"_s);
    eye->setAccessibleName(label);
    auto* field = new InputField({.id = changeEmailFieldId(u"page_login"_s, key),
                                  .label = label,
                                  .onChanged = [this](const QString&) { clearEmailError(); },
                                  .obscureText = true,
                                  .validator = std::move(check),
                                  .maxLength = 128,
                                  .prefixIcon = InputField::makeIcon(DialogIcons::kLockOutline),
                                  .suffix = eye},
                                 parent);
    return field;
}

// One flag drives both fields, so either eye button shows or hides the two together. The flag
// starts as true: the first press gives readable text, the second hides it again.
void ChangeEmailDialog::togglePasswords() {
    obscurePassword_ = !obscurePassword_;
    for (InputField* field : {password_, confirm_}) {
        if (!field || !field->lineEdit()) continue;
        field->lineEdit()->setEchoMode(obscurePassword_ ? QLineEdit::Password : QLineEdit::Normal);
    }
}

// Keeps the stored error and the text at the field in step; setting one without the other would
// make clearEmailError miss a message or emailError() report a stale one.
void ChangeEmailDialog::setEmailError(std::optional<QString> error) {
    emailError_ = std::move(error);
    email_->setErrorText(emailError_);
}

// Runs on edits in the address and both password fields. It acts only on an error that came from a
// save; what the form's validators found is not kept in emailError_ and is left alone.
void ChangeEmailDialog::clearEmailError() {
    if (emailError_) setEmailError(std::nullopt);
}

// The only place that changes isSaving_, so the flag and the buttons agree. Each path of a save
// that leaves the dialog open must pass false here, or it could be neither cancelled nor saved
// again.
void ChangeEmailDialog::setSaving(bool saving) {
    isSaving_ = saving;
    close_->setVisible(!saving);
    cancel_->setEnabled(!saving);
    save_->setBusy(saving);
}

void ChangeEmailDialog::cancel() {
    if (isSaving_) return;
    closeWith();
}

// Static, with its arguments taken by value: they live in the coroutine's frame, so a suspended
// check does not depend on the caller's objects. Either dependency may be empty, which skips its
// check.
QCoro::Task<std::optional<QString>> ChangeEmailDialog::emailValidation(Dependencies dependencies, QString email,
                                                                       QString userId) {
    if (email.trimmed().isEmpty()) co_return std::nullopt;
    if (auto malformed =
            Validators::emailValidator(email, changeEmailText(u"app_constants"_s, u"error_message_email"_s)))
        co_return malformed;
    if (dependencies.isEmailAlreadyUsed) {
        auto checking = dependencies.isEmailAlreadyUsed(email, userId);
        const auto used = co_await std::move(checking);
        // Two levels of answer: the outer says whether the check could be made, the inner whether
        // the address is taken. The outer one has to be tested first, since a failed result holds
        // no value to read.
        if (!used) co_return changeEmailText(u"page_user"_s, u"email_check_failed"_s);
        if (*used) co_return changeEmailText(u"app_constants"_s, u"error_message_email_already_use"_s);
    }
    if (dependencies.validateEmail) {
        auto asking = dependencies.validateEmail(email);
        if (!co_await std::move(asking))
            co_return changeEmailText(u"page_user"_s, u"email_not_able_receive_emails_warning"_s);
    }
    co_return std::nullopt;
}

// Two codes share the "already in use" message. A code that is not listed gets the general failure
// text, so a refusal never ends without a message.
QString ChangeEmailDialog::invitationRefusal(const platform::Error& error) {
    if (error.code == u"already-exists" || error.code == u"email-already-in-use")
        return changeEmailText(u"app_constants"_s, u"error_message_email_already_use"_s);
    if (error.code == u"too-many-requests") return changeEmailText(u"page_user"_s, u"invitation_too_many"_s);
    return changeEmailText(u"page_user"_s, u"invitation_failed"_s);
}

void ChangeEmailDialog::save() {
    if (isSaving_) return;
    // The last refusal goes before the form is checked, so it is gone even when the form fails.
    // The saving state begins only after the form passed, which leaves the buttons usable after a
    // failed check.
    setEmailError(std::nullopt);
    if (!InputField::validateForm(form_)) return;
    setSaving(true);
    // Taken once and captured by value, so the address that was checked is also the one invited
    // and named in the closing text, even if the field changes in the meantime.
    const QString email = email_->text().trimmed();
    const QString password = password_->text().trimmed();
    guarded(this, emailValidation(dependencies_, email, userId_),
            [this, email, password](std::optional<QString> error) {
                if (error) {
                    setSaving(false);
                    setEmailError(std::move(error));
                    return;
                }
                // Calling an empty std::function would throw, so without this dependency the save
                // ends here and the dialog stays open.
                if (!dependencies_.inviteEmailLogin) {
                    setSaving(false);
                    return;
                }
                guarded(this, dependencies_.inviteEmailLogin(userId_, email, password),
                        [this, email](const platform::Expected<void>& invited) {
                            if (!invited) {
                                setSaving(false);
                                setEmailError(invitationRefusal(invited.error()));
                                return;
                            }
                            // The saving state is not ended on success, because the dialog closes.
                            // The address takes the place of "{}" in the localised sentence.
                            closeWith(QVariant(changeEmailText(u"page_group_view"_s, u"email_invitation_sent_message"_s)
                                                   .replace(u"{}"_s, email)));
                        });
            });
}
