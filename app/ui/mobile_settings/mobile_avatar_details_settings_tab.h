#pragma once

#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/ui/mobile_settings/member_email_block.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/subscription_bag.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class DurationField;
class InputField;
class KitComboBox;
class ProgressButton;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class StyledExpandablePanel;
class SwitchTextField;

// The member settings' details tab: for a parent the member's picture, name, type, trust
// level, nickname, auto-lock, token rate, PIN and borrowing limits; for anyone else the
// picture, the PIN and signing out. Every accepted change writes its one field at once,
// and only when it differs from the stored value.
class MobileAvatarDetailsSettingsTab : public QWidget {
    Q_OBJECT
public:
    // Stores a new PIN (its plain digits); true once stored.
    using SavePin = std::function<QCoro::Task<bool>(QString pin)>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<User>> users;
        LiveSource<Avatar> selectedAvatar;
        LiveSource<bool> isManager;
        // Merge the fields into the member's document; true once stored (a failure is the
        // service's to log).
        std::function<QCoro::Task<bool>(QString avatarId, platform::ValueMap fields)> updateAvatar;
        std::function<QCoro::Task<bool>(QString userId, platform::ValueMap fields)> updateUser;
        // Asks for a new PIN twice and stores it with `save`: true once stored, false when
        // closed.
        std::function<QCoro::Task<bool>(QWidget* from, Avatar avatar, SavePin save)> chooseNewPin;
        // Asked before the PIN is removed: true to go ahead.
        std::function<QCoro::Task<bool>(QWidget* from)> confirmRemovePin;
        // The member's picture, which reports the changed look; none shows no picture.
        std::function<QWidget*(QWidget* parent, const Avatar& avatar, std::function<void(const Avatar&)> onChanged)>
            makePicture;
        // The e-mail block of a parent's view.
        MemberEmailBlock::Dependencies emailBlock;
        std::function<void()> signOut;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    MobileAvatarDetailsSettingsTab(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileAvatarDetailsSettingsTab() override;

    const std::optional<Avatar>& avatar() const { return avatar_; }
    const std::optional<User>& user() const { return user_; }

    // What the fields report (only texts their checks accept).
    void changeName(const QString& text);
    void changeNickname(const QString& text);
    void changeTrustLevel(const QString& text);
    void changeTokenRate(const QString& text);
    void changeDebit(const QString& text, bool money);
    void changeUserType(UserType type);
    void changePicture(const Avatar& changed);
    void setPin();
    void removePin();

    // The text explaining a borrowing limit of `value`.
    static QString debitExplanation(qint64 value, bool money);

private:
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void setUsers(const std::optional<std::vector<User>>& users);
    void pickUser();
    void refresh();
    void build();
    void fillValues();
    void writeAvatar(platform::ValueMap fields, std::optional<QString> toast = std::nullopt);
    void writeUser(platform::ValueMap fields, std::optional<QString> toast = std::nullopt);
    void toast(const QString& text, ToastType type);
    bool isSelf() const;
    bool hasPin() const;
    QWidget* makePinRow(QWidget* parent);
    QWidget* makeDebitSection(QWidget* parent);

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<Avatar> avatar_;
    std::optional<User> user_;
    std::optional<std::vector<User>> users_;
    std::optional<QString> selectedId_;
    bool isManager_ = false;
    std::optional<bool> builtForManager_;

    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QPointer<QWidget> content_;
    QVBoxLayout* pictureSlot_ = nullptr;
    QPointer<QWidget> picture_;
    InputField* name_ = nullptr;
    KitComboBox* type_ = nullptr;
    QWidget* trustRow_ = nullptr;
    InputField* trust_ = nullptr;
    SwitchTextField* customActivities_ = nullptr;
    InputField* nickname_ = nullptr;
    SwitchTextField* autoLock_ = nullptr;
    DurationField* autoLockTimeout_ = nullptr;
    InputField* tokenRate_ = nullptr;
    ProgressButton* pinButton_ = nullptr;
    QPushButton* removePin_ = nullptr;
    StyledExpandablePanel* advanced_ = nullptr;
    InputField* debitMoney_ = nullptr;
    InputField* debitTokens_ = nullptr;
    QLabel* debitMoneyText_ = nullptr;
    QLabel* debitTokensText_ = nullptr;
    QWidget* signOut_ = nullptr;
    MemberEmailBlock* email_ = nullptr;
    SubscriptionBag subscriptions_;
};
