#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/services/avatar_balance_calculator.h"
#include "app/services/mode_allowance.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;
class ProgressButton;

// For whom, on which device and by whom a mode is chosen.
struct MobileSwitchProfileArgs {
    QString avatarId;
    QString viewerAvatarId;
    std::optional<QString> targetDeviceId;
    std::optional<QString> currentDeviceId;  // written as the command's sender
    bool closable = false;
    bool viewOnly = false;
};

// The modes an avatar may use on a device, the one in use first, to look at or to pick
// one: Apply sends a "Change mode request" to that device, whose command processor
// carries it out. A parent with one usable mode, none in use, gets it applied at once.
class SwitchProfileView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<AvatarBalances> balances;
        LiveSource<std::vector<Device>> devices;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Session>> todaysSessions;
        LiveSource<std::vector<ModeRule>> modeRules;
        LiveSource<bool> isManager;
        std::function<std::optional<Avatar>()> selectedAvatar;
        std::function<std::vector<Activity>(const QString& avatarId)> currentActivities;
        // When the avatar's newest session of today in that mode began, if any.
        std::function<std::optional<platform::Timestamp>(const QString& avatarId, const QString& modeId)>
            lastModeSession;
        std::function<std::vector<ModeAllowance>(const QString& avatarId, const std::optional<Device>& device,
                                                 const std::vector<ModeRule>& rules, const std::vector<Profile>& modes,
                                                 const std::vector<Activity>& activities,
                                                 const std::vector<Session>& sessions)>
            allowedModes;
        std::function<ModeAllowance::TimeLeft(const Avatar& avatar, const std::vector<Session>& sessions,
                                              double tokens)>
            timeLeftToday;
        std::function<QDateTime()> now;  // the corrected clock in the family zone
        // Writes the command; true once stored.
        std::function<QCoro::Task<bool>(std::optional<Avatar> actor, QString deviceId, Avatar target,
                                        QString targetDeviceId, Profile mode)>
            changeMode;
    };

    SwitchProfileView(Dependencies dependencies, MobileSwitchProfileArgs args, QWidget* parent = nullptr);
    ~SwitchProfileView() override;

    // The order of the list: the mode in use, then by availability (a rule's grant, a
    // window in force, a later window), then by the newest session today, then by name
    // from Z to A.
    static void sortAllowedModes(std::vector<ModeAllowance>& modes, const std::optional<QString>& currentModeId,
                                 const std::function<std::optional<platform::Timestamp>(const QString& modeId)>& last,
                                 const QDateTime& now);

    QString getOverlayTitle() const;
    const std::optional<std::vector<ModeAllowance>>& allowedModes() const { return allowedModes_; }
    std::optional<QString> currentModeId() const { return currentModeId_; }
    std::optional<QString> selectedModeId() const { return selectedModeId_; }
    bool isBusy() const { return busy_; }
    bool isCtaAllowed() const { return isManager_ && currentModeId_.has_value(); }
    qint64 totalTimeUsed() const;

    // Recomputes the list from the latest values of every input.
    void updateListOfProfiles();
    void onTapMode(const std::optional<QString>& modeId);

private:
    void rebuild();
    QWidget* buildBody();
    void closePanel();

    Dependencies dependencies_;
    MobileSwitchProfileArgs args_;
    SubscriptionBag subscriptions_;

    std::optional<Avatar> targetAvatar_;
    std::optional<Device> targetDevice_;
    std::optional<std::vector<ModeRule>> modeRules_;
    std::optional<std::vector<Profile>> modes_;
    std::vector<Session> todaysSessions_;
    std::optional<ActivityReward> balance_;
    std::optional<std::vector<ModeAllowance>> allowedModes_;
    std::optional<QString> currentModeId_;
    std::optional<QString> selectedModeId_;
    ModeAllowance::TimeLeft timeLeft_{0, 0};
    bool busy_ = false;
    bool isManager_ = false;

    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
};
