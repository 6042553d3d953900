#pragma once

#include "app/enum/toast_type.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "app/model/goal_affordability.h"
#include "app/model/unlocked_goal.h"
#include "app/widget/highlight/highlight_grid_view.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/tabs/material_tabs_new.h"

#include "platform/value/value.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QStackedLayout;
class QHBoxLayout;
class QLabel;

// Where a child spends gems: the goals the parents offer this child that can still be
// bought, cheapest first, each with its Unlock button, and on the second tab the child's
// own purchases with where the parents have them, filtered by status with a count on
// each filter; a purchase made a moment ago shines once. The child's picture, name and
// balance sit at the top beside a banner that asks for more activities. Buying asks once
// more, waits for the purchase, tells the child the request was sent and turns to the
// purchases; a refused purchase says why and stays.
class ChildGoalsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using Balances = std::vector<std::pair<QString, ActivityReward>>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;              // the family's
        LiveSource<Balances> balances;                        // each member's, pending movements counted
        LiveSource<std::vector<Goal>> goals;                  // the family's
        LiveSource<std::vector<UnlockedGoal>> unlockedGoals;  // the family's
        std::function<platform::Timestamp()> now;             // the corrected present
        // The child's balance strip; none leaves it out.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeBalanceStrip;
        // What the top bar opens; a control whose opener is none takes no taps.
        std::function<void(QWidget* from, const QString& avatarId)> openAvatarSettings;
        std::function<void(QWidget* from)> openSwitchUser;
        std::function<void(QWidget* from, const QString& avatarId)> openExchange;
        // The child's pick of a new activity: true when the child took one. None: the
        // banner has no button.
        std::function<QCoro::Task<bool>(QWidget* from, const QString& avatarId)> chooseActivity;
        // The question before a purchase: true to buy.
        std::function<QCoro::Task<std::optional<bool>>(QWidget* from, Goal goal, double gemsLeft)> confirm;
        // The goal's preview: true when the child bought it there. None: cards do not open.
        std::function<QCoro::Task<std::optional<bool>>(QWidget* from, Goal goal, QString avatarId)> openPreview;
        // Buys `goal` for the child, the purchase named `requestId`: none once stored,
        // else why it was refused.
        std::function<QCoro::Task<std::optional<QString>>(Goal goal, QString avatarId, QString requestId)> unlock;
        std::function<QString()> newRequestId;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kColumns = 6;
    static constexpr int kSpacing = 24;
    static constexpr double kCellHeight = 788.0 / 3.0;
    static constexpr int kMainPadding = 24;
    static constexpr int kTabCount = 2;

    ChildGoalsScreenMobileWeb(Dependencies dependencies, QString avatarId, int initialTab = 0,
                              QWidget* parent = nullptr);
    ~ChildGoalsScreenMobileWeb() override;

    const QString& avatarId() const { return avatarId_; }
    // The spinner shows until the child, its balance, the goals and the purchases are known.
    bool isLoading() const;
    MaterialTabsNew* tabs() const { return tabs_; }
    // The goals offered: the child's, with a redemption left, cheapest first.
    const std::vector<Goal>& offeredGoals() const { return goals_; }
    // The child's purchases, by status, and those the filter shows.
    const std::vector<UnlockedGoal>& unlockedGoals() const { return unlocked_; }
    const std::vector<UnlockedGoal>& shownUnlockedGoals() const { return shown_; }
    int countOf(UnlockedGoalStatus status) const;
    const std::optional<UnlockedGoalStatus>& filter() const { return filter_; }
    HighlightGridView* goalsGrid() const { return goalsGrid_; }
    HighlightGridView* unlockedGrid() const { return unlockedGrid_; }
    GoalAffordability affordabilityOf(const Goal& goal) const;

    static std::vector<Goal> offeredTo(const std::vector<Goal>& goals, const QString& avatarId);
    static std::vector<UnlockedGoal> purchasesOf(const std::vector<UnlockedGoal>& unlockedGoals,
                                                 const QString& avatarId);

    // Shows the purchases of `status` (none: all); a repeated choice does nothing unless forced.
    void updateFilter(std::optional<UnlockedGoalStatus> status, bool forceUpdate = false);
    // A card's Unlock button.
    QCoro::Task<void> unlock(Goal goal);
    // A card's click outside its button.
    void openPreview(const Goal& goal);
    // The banner's button: the child picks a new activity.
    QCoro::Task<void> askForActivity();

private:
    void setAvatars(const std::vector<Avatar>& avatars);
    void setBalances(const Balances& balances);
    void setGoals(const std::vector<Goal>& goals);
    void setUnlockedGoals(const std::vector<UnlockedGoal>& unlockedGoals);
    void refresh();
    void buildContent();
    void rebuildTopBar();
    QWidget* buildBanner(QWidget* parent);
    QWidget* buildGoalsTab();
    QWidget* buildUnlockedTab();
    void fillGoalsGrid();
    void fillUnlockedTab();
    void rebuildFilters();

    Dependencies dependencies_;
    QString avatarId_;
    int initialTab_ = 0;
    std::optional<Avatar> avatar_;
    std::optional<ActivityReward> balance_;
    bool goalsKnown_ = false;
    bool unlockedKnown_ = false;
    std::vector<Goal> goals_;
    std::vector<UnlockedGoal> unlocked_;
    std::vector<UnlockedGoal> shown_;
    std::map<UnlockedGoalStatus, int> counts_;
    std::optional<UnlockedGoalStatus> filter_;
    // Goals whose purchase runs: their buttons stay busy when the cards are made again.
    QSet<QString> buying_;
    SubscriptionBag subscriptions_;

    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> topBarHost_;
    QPointer<QWidget> topBar_;
    QPointer<MaterialTabsNew> tabs_;
    QPointer<HighlightGridView> goalsGrid_;
    QPointer<HighlightGridView> unlockedGrid_;
    QPointer<QWidget> filtersHost_;
    QPointer<QHBoxLayout> filtersRow_;
    QPointer<QWidget> unlockedEmpty_;
};
