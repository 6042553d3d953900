#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class BasicDialogHead;
class QLabel;
class QLineEdit;

// Sets a new password with the one-time code of a reset e-mail's link: it looks up whose
// account the code belongs to, takes the new password twice and sets it. It shows a
// spinner until the lookup answered; a code that is refused closes it with the reason.
class MobileResetPasswordDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The account's address of a code.
        std::function<QCoro::Task<platform::Expected<QString>>(QString code)> getResetEmail;
        // Sets the password with the code.
        std::function<QCoro::Task<platform::Expected<bool>>(QString password, QString code)> resetPassword;
    };

    MobileResetPasswordDialog(Dependencies dependencies, std::optional<QString> code, QWidget* parent = nullptr);

    bool initialized() const { return head_ != nullptr; }
    const std::optional<QString>& email() const { return email_; }
    // The new password is not empty and equals its confirmation.
    bool onValidation() const;
    // The save step: true when it went through (or stopped at the fields' messages).
    QCoro::Task<bool> onSubmit();
    bool passwordsHidden() const { return hidePasswords_; }
    void togglePasswords();

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startLookup();
    void buildContent();
    void closeDialog();
    void toast(const QString& text, bool error);
    QLineEdit* passwordField(const QString& key, std::optional<QString>& store);
    bool validateFields();

    Dependencies dependencies_;
    std::optional<QString> code_;
    std::optional<QString> email_;
    std::optional<QString> password_;
    std::optional<QString> confirmPassword_;
    bool hidePasswords_ = true;
    bool lookupStarted_ = false;
    QWidget* spinner_ = nullptr;
    BasicDialogHead* head_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLineEdit* confirmField_ = nullptr;
    QLabel* passwordError_ = nullptr;
    QLabel* confirmError_ = nullptr;
};
