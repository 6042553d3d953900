#pragma once

#include "app/enum/toast_type.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "app/model/unlocked_goal.h"
#include "app/ui/goals/goals_screen_arguments.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/user_card/unlocked_goal_card.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class NetworkPicture;
class QStackedLayout;

// One goal as the goals table lists it.
struct GoalsPageGoalRow {
    Goal goal;
    QString name;
    QString users;  // the names of the family's avatars it is offered to
};

// One unlock request as the requests table lists it.
struct GoalsPageRequestRow {
    UnlockedGoal request;
    QString user;  // "—" when the child is no longer in the family
};

// The parent's goals page: the family's goals (added and edited in the goal editor) and,
// on the second tab, the children's unlock requests, which the parent approves, rejects
// (the gems go back), marks as handed over, or takes a hand-over back. Every step waits
// for the store and tells how it went.
class GoalsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using RequestAction = UnlockedGoalAction;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Goal>> goals;
        LiveSource<std::vector<UnlockedGoal>> unlockedGoals;
        // The avatar selected in the app, recorded as who rejected.
        std::function<std::optional<QString>()> selectedAvatarId;
        AdvancedTableWidget::Dependencies table;
        // The goal editor over `goal`: true after a save or deletion.
        std::function<QCoro::Task<std::optional<bool>>(QWidget* from, Goal goal)> openEditor;
        // The request steps: true once done; false when refused or failed.
        std::function<QCoro::Task<bool>(QString id)> approve;
        std::function<QCoro::Task<bool>(QString id, std::optional<QString> rejectingAvatarId)> reject;
        std::function<QCoro::Task<bool>(QString id)> provide;
        std::function<QCoro::Task<bool>(QString id)> undo;
        // The count of waiting requests behind the second tab's label; none without one.
        std::function<QWidget*(QWidget* parent)> waitingBadge;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kTabCount = 2;
    static constexpr int kRowHeight = 72;
    static constexpr int kPictureSide = 48;

    explicit GoalsScreenMobileWeb(Dependencies dependencies, GoalsScreenArguments arguments = {},
                                  QWidget* parent = nullptr);
    ~GoalsScreenMobileWeb() override;

    MaterialTabsNew* tabs() const { return tabs_; }
    AdvancedTableWidget* goalsTable() const { return goalsTable_; }
    AdvancedTableWidget* requestsTable() const { return requestsTable_; }
    bool isLoading() const { return !avatars_; }

    // What the add button hands the editor.
    static Goal newGoal();
    static std::vector<GoalsPageGoalRow> goalRowsOf(const std::vector<Goal>& goals, const std::vector<Avatar>& avatars);
    static std::vector<GoalsPageRequestRow> requestRowsOf(const std::vector<UnlockedGoal>& requests,
                                                          const std::vector<Avatar>& avatars);
    // The buttons of a request in its status, in order.
    static std::vector<RequestAction> actionsFor(UnlockedGoalStatus status);
    // The element id of a request's button.
    static QString actionTestId(RequestAction action, const UnlockedGoal& request);

    void openGoal(const std::optional<Goal>& goal);
    // Runs one step on a request and shows its toast; ignored while that request's step runs.
    QCoro::Task<void> runAction(RequestAction action, UnlockedGoal request);
    bool isRunning(const QString& requestId) const { return running_.contains(requestId); }

private:
    QWidget* buildGoalsTab();
    QWidget* buildRequestsTab();
    AdvancedTableWidget::Settings goalsSettings();
    AdvancedTableWidget::Settings requestsSettings();
    std::vector<MaterialTab> tabList() const;
    std::vector<std::function<QWidget*()>> pageList();
    QWidget* actionButtons(const UnlockedGoal& request, QWidget* parent);
    void paintPicture(QPainter& painter, const QRect& cell, const std::optional<QString>& img, const QString& name,
                      bool crossed = false) const;
    const NetworkPicture* pictureOf(const QString& address) const;
    void showContent(int tab);

    Dependencies dependencies_;
    GoalsScreenArguments arguments_;
    std::optional<std::vector<Avatar>> avatars_;
    SubscriptionBag subscriptions_;
    QSet<QString> running_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<MaterialTabsNew> tabs_;
    QPointer<AdvancedTableWidget> goalsTable_;
    QPointer<AdvancedTableWidget> requestsTable_;
    mutable QHash<QString, NetworkPicture*> pictures_;
};
