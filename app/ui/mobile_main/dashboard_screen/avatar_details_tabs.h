#pragma once

#include "app/enum/help_target_screen.h"
#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/rule/mode_rule.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"
#include "app/ui/mobile_main/dashboard_screen/session_toggle_buttons.h"
#include "app/widget/base/base_state.h"
#include "app/widget/fab/floating_multi_actions_button.h"
#include "app/widget/live_source.h"
#include "app/widget/user_card/temporary_rules.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ProgressButton;
class KsIconButton;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The parent's page of one family member: a header with the member's picture, name and
// balance menu (and, on the desktop, the controls of this computer's own session), five
// tabs that each embed a page filtered to the member, and floating actions: on the
// summary tab the quick actions for the member, block and access pass among them. The
// page leaves once when the member is no longer in the family.
class AvatarDetailsTabs : public BaseState {
    Q_OBJECT
public:
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<ModeRule>> modeRules;  // every rule of the account
        // The enabled rules that name the avatar (or every avatar).
        std::function<std::vector<ModeRule>(const std::vector<ModeRule>&, const QString& avatarId)> rulesOfAvatar;
        std::function<QDateTime()> now;  // the corrected present, in the app time zone
        // The desktop's header with this computer's session; else the web's header.
        bool desktop = true;
        // This computer's session: its stopped flag and its start (false) or stop (true).
        LiveSource<bool> sessionStopped;
        std::function<QCoro::Task<bool>(bool stop, std::optional<QString> stopReason)> toggleSession;
        // The avatar signed in on this computer, and this computer's device record.
        std::function<std::optional<QString>()> signedInAvatarId;
        std::function<std::optional<QString>()> thisDeviceId;
        std::function<void()> navigateToDashboard;
        // Removes the page of this avatar when it is on top of others; false when nothing
        // was removed.
        std::function<bool(const QString& avatarId)> popPage;
        std::function<void()> signOut;
        // The host's window and power actions; none where there is no host to ask.
        std::function<void()> hideWindow;
        std::function<void()> shutdownDevice;
        std::function<void()> restartDevice;
        MobileNewTopBarBalance::Dependencies balance;
        // Deletes the rule; true once the store has taken the delete.
        std::function<QCoro::Task<bool>(QString ruleId)> deleteRule;
        // Logs a parent's change of a rule for the member whose user id is given.
        std::function<void(const QString& reason, const QString& targetUserId)> logRuleAction;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The summary tab, given a way to select another tab.
        std::function<QWidget*(const QString& avatarId, std::function<void(int)> selectTab, QWidget* parent)>
            makeSummary;
        // Tabs 1 to 4, each a page filtered to the member.
        std::function<QWidget*(int tab, const QString& avatarId, QWidget* parent)> makeTabPage;
        std::function<QWidget*(HelpTargetScreen screen, QWidget* parent)> makeHelpButton;
        // The staff's bar over the web's header; none for everybody else.
        std::function<QWidget*(QWidget* parent)> makeStaffBar;
    };

    static constexpr int kTabCount = 5;
    static constexpr int kContentWidth = 1240;
    static constexpr int kHeaderHeight = 80;
    static constexpr int kStaffBarHeight = 32;
    // The header, two gaps of 12 and the bottom margin.
    static constexpr int kContentHeightInset = 128;

    AvatarDetailsTabs(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~AvatarDetailsTabs() override;

    const QString& avatarId() const { return avatarId_; }
    const std::optional<Avatar>& child() const { return child_; }
    bool isWaiting() const { return !frame_; }
    int selectedTab() const { return selectedTab_; }
    void selectTab(int index);
    // The page of a tab, null until the tab was first shown.
    QWidget* tabPage(int index) const;
    FloatingMultiActionsButton* floatingActions() const { return floating_; }
    // The member's rules whose calendars cover now.
    std::vector<ModeRule> matchedModeRules() const;
    // The floating actions' ids for `tab`, given the rules in force, in their order.
    static std::vector<QString> actionIdsFor(int tab, const std::vector<ModeRule>& matched);
    static HelpTargetScreen helpTargetOf(int tab);
    // The height of the content column under the header in a window of `windowHeight`.
    int contentHeightFor(int windowHeight) const;

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Lift = TemporaryRules::Kind;

    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void leave();
    void buildFrame();
    QWidget* buildHeader();
    void showTab();
    void rebuildFloatingActions();
    std::vector<ActionData> actionsFor(int tab, const std::vector<ModeRule>& matched);
    void startSession();
    void lift(const ModeRule& rule, Lift kind);
    void placeFloating();

    Dependencies dependencies_;
    QString avatarId_;
    int selectedTab_ = 0;
    std::optional<Avatar> child_;
    bool leaving_ = false;
    std::vector<ModeRule> childRules_;
    SessionToggleButtons session_{true};
    TemporaryRules lifter_;

    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> spinner_;
    QPointer<QWidget> frame_;
    QWidget* column_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* pictureBox_ = nullptr;
    QWidget* picture_ = nullptr;
    std::array<QAbstractButton*, kTabCount> tabs_{};
    std::array<QPointer<QWidget>, kTabCount> pages_{};
    QStackedWidget* stack_ = nullptr;
    QPointer<FloatingMultiActionsButton> floating_;
    SubscriptionBag listeners_;
};
