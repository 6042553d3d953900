#pragma once

#include "app/dialogs/user/avatar_allowance_time_dialog.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/model/user.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class AsyncInputField;
class CheckboxField;
class QLabel;
class InputField;
class ProgressButton;
class QVBoxLayout;
class StepWiseNavigator;

// Adds a member to the family in four steps: the details (name, nickname, role, PIN and
// an optional e-mail login), the picture, the modes it may use and its daily allowances.
// The user and avatar ids are made when the wizard opens, so Save after a failed try
// stores the same member again rather than a second one. Save writes the user, the
// avatar and the mode links in one awaited write; a refusal shows an error toast and the
// wizard stays on its last step. Once stored, an e-mail given on the first step gets an
// invitation to sign in (a pending login confirmed by a mailed link). The close icon and
// Esc close with nothing and write nothing.
class AddUserDialog : public BasicDialogHead {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Account> account;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Avatar>> avatars;
        // A fresh document id.
        std::function<QString()> newId;
        // Whether the address belongs to a user already; a failed check is an error.
        std::function<QCoro::Task<platform::Expected<bool>>(QString email)> isEmailUsed;
        // Stores the user, the avatar and the avatar's link in each mode, all or nothing.
        std::function<QCoro::Task<platform::Expected<void>>(User user, Avatar avatar, QStringList modeIds)> addMember;
        // Invites the stored user to sign in with the address and password. None: the
        // wizard asks for no e-mail.
        std::function<QCoro::Task<platform::Expected<void>>(QString userId, QString email, QString password)>
            sendInvitation;
        // The inline picture editor over `avatar`, reporting each change. None: the step
        // shows the picture only.
        std::function<QWidget*(QWidget* parent, const Avatar& avatar, std::function<void(const Avatar&)> onChanged)>
            pictureEditor;
        // One day's allowance asked for (and the days it applies to); none when closed.
        std::function<QCoro::Task<std::optional<AvatarAllowanceTimeDialog::Result>>(QWidget* from, qint64 freeSeconds,
                                                                                    qint64 tokenSeconds, QString day)>
            editDay;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    // What a finished wizard closes with (as a QStringList in the popup's result).
    struct Outcome {
        QString nickname;
        std::optional<QString> invitedEmail;  // the address invited, when one was given
        std::optional<QString> refusal;       // why the invitation was not sent
        QStringList toList() const;
        static std::optional<Outcome> fromList(const QStringList& list);
    };

    static constexpr int kStepCount = 4;
    static constexpr int kNicknameMaxLength = 10;
    static constexpr int kPinMaxLength = 6;

    explicit AddUserDialog(Dependencies dependencies, QWidget* parent = nullptr);
    ~AddUserDialog() override;

    // Shows the wizard over the window of `from`; after a save, the confirmation. True
    // once a member was stored.
    static QCoro::Task<bool> open(QWidget* from, Dependencies dependencies);
    // The confirmation's message for a finished wizard.
    static QString successMessage(const Outcome& outcome);

    int step() const { return step_; }
    const User& user() const { return user_; }
    const Avatar& avatar() const { return avatar_; }
    const QString& email() const { return email_; }
    const std::optional<QString>& password() const { return password_; }
    const QStringList& selectedModeIds() const { return selectedModeIds_; }
    bool asksForEmail() const { return bool(dependencies_.sendInvitation); }
    bool saving() const { return saving_; }

    // What the controls do.
    void goBack();
    void toggleMode(const QString& modeId);
    void changeUserType(UserType type);
    void applyAllowances(const AvatarAllowanceTimeDialog::Result& entries);
    // The current step's check, with its messages shown: true when it may be left.
    bool validateStep();
    // The e-mail field's check: none when the text may be used, else the message.
    QCoro::Task<std::optional<QString>> checkEmail(QString text);

private:
    AddUserDialog(Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar);
    static QCoro::Task<void> forward(QPointer<AddUserDialog> self);
    static QCoro::Task<void> save(QPointer<AddUserDialog> self);
    void setStep(int step);
    void rebuildStep();
    void refreshButtons();
    QWidget* buildDetails();
    void rebuildPasswordFields(const QString& passwordText = {}, const QString& confirmText = {});
    void setEmail(const QString& email);
    QWidget* buildPicture();
    QWidget* buildModes();
    QWidget* buildAllowances();
    void editDay(const QString& dayKey);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    User user_;
    Avatar avatar_;
    QString email_;  // a checked address, or empty
    std::optional<QString> password_;
    bool obscurePassword_ = true;
    std::optional<Account> account_;
    std::vector<Profile> modes_;
    std::vector<Avatar> avatars_;
    QStringList selectedModeIds_;
    int step_ = 0;
    bool saving_ = false;

    StepWiseNavigator* navigator_ = nullptr;
    QVBoxLayout* stepColumn_ = nullptr;
    QPointer<QWidget> stepWidget_;
    QPointer<QWidget> passwordBox_;
    std::vector<std::pair<QString, QPointer<CheckboxField>>> modeBoxes_;  // mode id → its box
    QHash<QString, QPointer<QLabel>> dayLabels_;                          // day key + line → its time
    QPointer<InputField> firstField_;
    QWidget* bar_ = nullptr;
    QPointer<ProgressButton> secondary_;
    QPointer<ProgressButton> primary_;
};
