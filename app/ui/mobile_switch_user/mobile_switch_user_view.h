#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/user.h"
#include "app/utils/pin_set.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/theme/kit_colors.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ProgressButton;

// The panel in which the person at the main screen hands the computer to another
// member (behind that member's PIN), changes their own mode or signs out.
class MobileSwitchUserView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Device> selectedDevice;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Avatar> selectedAvatar;
        LiveSource<Profile> selectedMode;
        // The avatars in the select-user order for this computer.
        std::function<std::vector<Avatar>(const std::vector<Avatar>& avatars, const std::optional<QString>& deviceId)>
            sortAvatars;
        // The family's users: nobody is handed the computer before they have arrived,
        // since who has a PIN is read from them.
        LiveSource<std::vector<User>> users;
        // Why the users could not be read, in the back end's words; none while they can.
        LiveSource<QString> usersError;
        // The PIN of the member's user (from the users above), none when there is no
        // such user or no PIN.
        std::function<PinSet(const QString& userId)> pinOfUser;
        // The PIN pad as a popup: true once proved.
        std::function<QCoro::Task<bool>(QWidget* opener, PinSet pins, Avatar current, Avatar tapped)> provePin;
        // The mode choice in a bottom panel, for `avatarId` chosen by `viewerAvatarId` on this computer.
        std::function<void(QWidget* opener, QString avatarId, QString viewerAvatarId, std::optional<QString> deviceId)>
            switchMode;
        std::function<std::optional<QString>()> deviceId;  // this computer's id as the selection holds it
        std::function<QCoro::Task<void>()> logMeOut;
    };

    static inline const QColor kNoModeColour = KitColors::kPrimaryLight;

    explicit MobileSwitchUserView(Dependencies dependencies, QWidget* parent = nullptr);
    ~MobileSwitchUserView() override;

    // The members listed: not blacklisted on this computer, not the current one.
    const std::vector<Avatar>& listedAvatars() const { return listed_; }
    QColor switchModeColour() const;
    bool isReady() const { return avatars_.has_value() && currentAvatar_.has_value() && usersArrived_; }
    const std::optional<QString>& usersError() const { return usersError_; }

    // Hands the computer to `tapped`: behind their PIN when they have one.
    void onTapAvatar(const Avatar& tapped);
    void switchOwnMode();

private:
    void relist();
    void rebuild();
    void closePanel();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::optional<Device> device_;
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<Avatar> currentAvatar_;
    std::optional<Profile> currentMode_;
    std::vector<Avatar> listed_;
    bool handingOver_ = false;
    bool usersArrived_ = false;
    std::optional<QString> usersError_;
    QWidget* content_ = nullptr;
};
