#pragma once

#include "app/model/user.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class QLabel;
class QPushButton;
class ProgressButton;

// A member's sign-in address in the details tab: the address with whether it is
// confirmed, copy, add, change and remove, a warning when it cannot receive mail, and (in
// a second part, shown further down) the invitation sent again and the password reset.
class MemberEmailBlock : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Whether mail can reach the address (false: a throw-away or mail-less domain).
        std::function<QCoro::Task<bool>(QString email)> validateEmail;
        // Removes the member's e-mail login; true once done.
        std::function<QCoro::Task<bool>(QString userId)> unlinkEmail;
        // Mails a password reset link: none once sent, else the reason.
        std::function<QCoro::Task<std::optional<QString>>(QString email)> sendPasswordReset;
        // Asks for a new address (none: the member has none); none hides the add and
        // change links.
        std::function<void(QWidget* from, std::optional<QString> currentEmail, QString userId)> changeEmail;
        // Mails the address the confirmation link again: none once sent, else the text to
        // show; none hides the button.
        std::function<QCoro::Task<std::optional<QString>>(QString email, QString userId)> resendInvitation;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    explicit MemberEmailBlock(Dependencies dependencies, QWidget* parent = nullptr);

    // The member's user as stored, and whether it is the member selected here.
    void setUser(const User& user, bool isSelf);
    // The buttons that follow the advanced options.
    QWidget* actions() const { return actions_; }

    void removeEmail();
    void resetPassword();
    void resendInvitation();

private:
    void checkDeliverability(const QString& email);
    void refresh();

    Dependencies dependencies_;
    std::optional<User> user_;
    bool isSelf_ = false;
    // The answers of the deliverability lookup, asked once per address.
    std::map<QString, std::optional<bool>> deliverable_;
    QLabel* label_ = nullptr;
    InputField* field_ = nullptr;
    QWidget* copy_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* warning_ = nullptr;
    QPointer<QWidget> actions_;
    ProgressButton* resend_ = nullptr;
    ProgressButton* reset_ = nullptr;
};
