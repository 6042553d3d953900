#pragma once

#include "app/model/unlocked_goal.h"
#include "app/widget/labels/count_badge.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <vector>

// How many goals the children unlocked that wait for a parent's approval.
class UnlockedGoalsWaitingApprovalBadge : public CountBadge {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<UnlockedGoal>> unlockedGoals;  // the family's unlocked goals
    };

    explicit UnlockedGoalsWaitingApprovalBadge(const Dependencies& dependencies, QWidget* parent = nullptr);
    ~UnlockedGoalsWaitingApprovalBadge() override;

    static qint64 countOf(const std::vector<UnlockedGoal>& goals);

private:
    SubscriptionBag subscriptions_;
};
