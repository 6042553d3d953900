#pragma once

#include "app/enum/help_target_screen.h"
#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/action.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/user.h"
#include "app/services/mode_allowance.h"
#include "app/utils/enum_support.h"
#include "app/utils/pin_set.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/user_card/mode_details_row_widget.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace platform {
class Clock;
}

KESTROVA_ENUM(SelectUserPageState, SELECT_USER, SELECT_ADMIN_USERS, PIN_VALIDATION, SETUP_PIN, SELECT_MODE, SPINNER)

// The gate of a locked computer: the person in front of it picks a family member, proves
// it with the member's PIN (or sets a new one after a forgotten one) and picks a mode.
// The choice is sent as a change-mode command to this computer, whose command processor
// opens the main screen; when it fails the command, or leaves it unanswered, the mode
// list comes back with the reason. The screen locks the computer again whenever the
// account arrives and never unlocks it. A log-out link signs the account out of this
// computer behind its quit PIN.
class DesktopSelectUserView : public QWidget {
    Q_OBJECT
public:
    // The PIN pad the screen embeds: proves `pins`, or, without any, asks for a new PIN twice.
    struct PinPad {
        PinSet pins;
        std::optional<Avatar> currentAvatar;
        Avatar avatar;
        std::function<void()> onSuccess;
        std::function<void()> onForgotPinVerified;
        std::function<void(const QString& pin)> onNewPin;
    };

    struct Dependencies {
        LiveSource<Account> account;
        LiveSource<Device> selectedDevice;
        LiveSource<std::vector<Avatar>> avatars;
        // The avatars in the select-user order: newest session on this computer first.
        std::function<std::vector<Avatar>(const std::vector<Avatar>& avatars)> sortAvatars;
        std::function<void()> forceLock;
        // The family's users: no member is let in before they have arrived, since who
        // has a PIN is read from them.
        LiveSource<std::vector<User>> users;
        // Why the users could not be read, in the back end's words; none while they can.
        LiveSource<QString> usersError;
        // The stored PIN of the user with that id (from the users above), none when
        // there is no such user or PIN.
        std::function<std::optional<QString>(const QString& userId)> pinOfUser;
        std::function<std::optional<Avatar>()> selectedAvatar;
        std::function<std::vector<Session>()> todaysSessions;
        std::function<double(const QString& avatarId)> tokensOf;
        std::function<std::vector<ModeRule>(const QString& avatarId)> modeRules;
        std::function<std::vector<Profile>()> modes;
        std::function<std::vector<Activity>(const QString& avatarId)> currentActivities;
        std::function<std::vector<ModeAllowance>(const QString& avatarId, const std::optional<Device>& device,
                                                 const std::vector<ModeRule>& rules, const std::vector<Profile>& modes,
                                                 const std::vector<Activity>& activities,
                                                 const std::vector<Session>& sessions)>
            allowedModes;
        std::function<ModeAllowance::TimeLeft(const Avatar& avatar, const std::vector<Session>& sessions,
                                              double tokens)>
            timeLeftToday;
        std::function<ModeDetailsFigures(const ModeAllowance& allowance, const ModeAllowance::TimeLeft& timeLeft,
                                         const QDateTime& now)>
            modeFigures;
        std::function<QDateTime()> now;          // the corrected clock in the family zone
        const platform::Clock* clock = nullptr;  // measures the wait for the command
        // Writes the change-mode command: its id once stored, none when not stored.
        std::function<QCoro::Task<std::optional<QString>>(std::optional<Avatar> actor, QString deviceId, Avatar target,
                                                          QString targetDeviceId, Profile mode)>
            changeMode;
        // The command as it is now and at every change (none while it cannot be read).
        std::function<platform::Subscription(const QString& id, std::function<void(const std::optional<Action>&)>)>
            followAction;
        // The new PIN's write, started and not awaited.
        std::function<void(const QString& userId, const QString& pin)> saveNewPin;
        std::function<QWidget*(PinPad pad, QWidget* parent)> makePinPad;
        // The quit PIN asked in a popup over `opener`: true once accepted.
        std::function<QCoro::Task<bool>(QWidget* opener)> askQuitPin;
        std::function<QCoro::Task<void>()> signOut;
        std::function<void(const QString& text, ToastType type)> showToast;
        std::function<QWidget*(std::function<void()> onLanguageApplied, QWidget* parent)> makeLangSelector;
        std::function<QWidget*(HelpTargetScreen screen, QWidget* parent)> makeHelpButton;
    };

    // How long the command may stay unanswered before the mode list comes back.
    static constexpr std::chrono::seconds kModeChangeTimeout{30};

    explicit DesktopSelectUserView(Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopSelectUserView() override;

    // "_PageState." and the state's name.
    static QString pageStateText(SelectUserPageState state);

    SelectUserPageState pageState() const { return pageState_; }
    bool isWaiting() const { return !avatars_ || !accountArrived_ || !usersArrived_; }
    // The back end's reason the users cannot be read, shown while the screen waits.
    const std::optional<QString>& usersError() const { return usersError_; }
    // The rows of the user list in their order: avatar ids, "other" for the other row.
    QStringList listedIds() const;
    const std::optional<Avatar>& chosenAvatar() const { return chosenAvatar_; }
    const std::vector<ModeAllowance>& allowedModes() const { return allowedModes_; }
    ModeAllowance::TimeLeft timeLeft() const { return timeLeft_.value_or(ModeAllowance::TimeLeft{0, 0}); }
    // The id of the command being waited for, if any.
    const std::optional<QString>& pendingCommand() const { return pendingCommand_; }

    void onTapAvatar(const Avatar& avatar);
    void onTapOther();
    void navigateToModes(const Avatar& avatar);
    void onTapMode(const Avatar& avatar, const Profile& mode);
    void onBack();
    void logOut();
    // Gives up on a command left unanswered for too long (a timer calls it every second).
    void checkModeChangeWait();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Listing {
        std::vector<Avatar> rows;
        bool otherRow = false;
    };
    Listing listing() const;
    void setPageState(SelectUserPageState state);
    void forgetChoice();
    // Moves the focus to the next (1) or previous (-1) row of the list that holds it.
    bool moveRowFocus(int step);
    void endModeChangeWait();
    void onCommandChanged(const std::optional<Action>& command);
    void modeChangeFailed(const QString& text);
    void rebuild();
    QWidget* buildTopRow(QWidget* parent);
    QWidget* buildUserList(QWidget* parent);
    QWidget* buildModeList(QWidget* parent);
    QWidget* buildPinPad(QWidget* parent);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    SelectUserPageState pageState_ = SelectUserPageState::SELECT_USER;
    std::optional<SelectUserPageState> builtFor_;  // the page the content shows
    std::optional<std::vector<Avatar>> avatars_;
    bool accountArrived_ = false;
    bool usersArrived_ = false;
    std::optional<QString> usersError_;
    std::optional<Device> device_;
    std::optional<Avatar> chosenAvatar_;
    std::optional<QString> chosenPin_;
    std::optional<ModeAllowance::TimeLeft> timeLeft_;
    std::vector<ModeAllowance> allowedModes_;

    std::optional<QString> pendingCommand_;
    std::optional<qint64> waitStartedMicros_;
    platform::Subscription commandSubscription_;
    QTimer* waitTimer_ = nullptr;

    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    // Made once: a new language switch applies the language again, and its applying
    // rebuilds the screen.
    QPointer<QWidget> langSelector_;
};
