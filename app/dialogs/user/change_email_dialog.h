#pragma once

#include "app/widget/dialogs/dialog_frame.h"
#include "platform/core/expected.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class KsIconButton;
class ProgressButton;

// Gives a family member a sign-in address with a password, or a new one instead of the
// address it has. The address is checked (form, not another user's, able to receive
// mail), then the member is invited: the service mails the address a link, and the
// login is made (and the old one dropped) only when its owner follows it. Closes with
// the text that says the invitation went, to show as a toast; a refusal stays in the
// dialog under the address.
class ChangeEmailDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        // Whether a user other than `userId` has the address; an error when the check
        // could not be made (never read as "free").
        std::function<QCoro::Task<platform::Expected<bool>>(QString email, QString userId)> isEmailAlreadyUsed;
        // Whether mail can reach the address (false: a throw-away or mail-less domain).
        std::function<QCoro::Task<bool>(QString email)> validateEmail;
        // Sends the invitation that makes the member's login once confirmed.
        std::function<QCoro::Task<platform::Expected<void>>(QString userId, QString email, QString password)>
            inviteEmailLogin;
    };

    ChangeEmailDialog(Dependencies dependencies, std::optional<QString> currentEmail, QString userId,
                      QWidget* parent = nullptr);

    // The address check of Save, in its order: none when the address may be used, else
    // the message for under the address field. A blank address passes (the form's own
    // check refuses it first).
    static QCoro::Task<std::optional<QString>> emailValidation(Dependencies dependencies, QString email,
                                                               QString userId);
    // The text a refused invitation shows under the address field.
    static QString invitationRefusal(const platform::Error& error);

    bool isSaving() const { return isSaving_; }
    const std::optional<QString>& emailError() const { return emailError_; }
    bool passwordsObscured() const { return obscurePassword_; }
    void togglePasswords();
    // What Save does: the form's checks, then the address check, then the invitation.
    void save();
    void cancel();

private:
    InputField* passwordField(const QString& id, const QString& label, QWidget* parent);
    void setSaving(bool saving);
    void setEmailError(std::optional<QString> error);
    void clearEmailError();

    Dependencies dependencies_;
    std::optional<QString> currentEmail_;
    QString userId_;
    bool obscurePassword_ = true;
    bool isSaving_ = false;
    std::optional<QString> emailError_;
    QWidget* form_ = nullptr;
    InputField* email_ = nullptr;
    InputField* password_ = nullptr;
    InputField* confirm_ = nullptr;
    QAbstractButton* close_ = nullptr;
    ProgressButton* cancel_ = nullptr;
    ProgressButton* save_ = nullptr;
};
