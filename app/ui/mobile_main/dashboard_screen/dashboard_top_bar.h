#pragma once

#include "app/model/avatar.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_card_overlay.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"
#include "app/ui/mobile_main/dashboard_screen/session_toggle_buttons.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class IconButtonDropdown;
class KsIconButton;
class ProgressButton;
class QHBoxLayout;
class QLabel;

// The strip across the top of the parent's console, left to right: home, the logo, the
// signed-in parent's picture (its settings), name and change-user link, the balance
// menu, the member card's toggle, the parent's own session button, hide window (while
// the session runs), this computer's settings, log out and the power menu. A control
// whose target this build or edition lacks is left out or not tappable.
class DashboardTopBar : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The family's members; the bar shows the one of its avatar id.
        LiveSource<std::vector<Avatar>> avatars;
        // The tracking engine's stopped flag: true after a stop or a refused start.
        LiveSource<bool> sessionStopped;
        // Stops (true, with the reason) or starts (false) the session; true when done.
        std::function<QCoro::Task<bool>(bool stop, std::optional<QString> stopReason)> toggleSession;
        // This computer's device record, when known.
        std::function<std::optional<QString>()> thisDeviceId;
        std::function<void()> navigateHome;
        // Signs the parent out of this computer (the family stays signed in).
        std::function<void()> signOutAvatar;
        // The host's window and power actions; none where there is no host to ask.
        std::function<void()> hideWindow;
        std::function<void()> shutdownDevice;
        std::function<void()> restartDevice;
        MobileNewTopBarBalance::Dependencies balance;
        // The member card shown under the toggle; none leaves the toggle out.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeAvatarCard;
    };

    static constexpr int kHeight = 80;
    static constexpr int kLogoWidth = 190;
    static constexpr int kPictureSize = 64;

    DashboardTopBar(Dependencies dependencies, QString loggedAvatarId, QWidget* parent = nullptr);
    ~DashboardTopBar() override;

    const QString& loggedAvatarId() const { return loggedAvatarId_; }
    bool sessionStopped() const { return session_.stopped(); }
    // The member card, while open.
    AvatarCardOverlay* avatarCard() const { return card_; }
    // Opens or closes the member card (what the toggle does).
    void toggleAvatarCard();
    // The toggle shown now (its expand or collapse face), null without a card.
    QWidget* cardToggle() const;

private:
    void setAvatar(const std::optional<Avatar>& avatar);
    void openSwitchMode();
    void buildControls();

    Dependencies dependencies_;
    QString loggedAvatarId_;
    std::optional<Avatar> avatar_;
    SessionToggleButtons session_{false};
    QHBoxLayout* pictureHolder_ = nullptr;
    QWidget* picture_ = nullptr;
    QLabel* name_ = nullptr;
    IconButtonDropdown* balanceMenu_ = nullptr;
    KsIconButton* expand_ = nullptr;
    KsIconButton* collapse_ = nullptr;
    QPointer<AvatarCardOverlay> card_;
    SubscriptionBag subscriptions_;
};
