/*
 * Follows a live list of goals and passes the number countOf finds to CountBadge::setCount, which
 * ignores an unchanged one.
 */
#include "app/widget/labels/unlocked_goals_waiting_approval_badge.h"

#include <algorithm>

using namespace Qt::StringLiterals;

UnlockedGoalsWaitingApprovalBadge::UnlockedGoalsWaitingApprovalBadge(const Dependencies& dependencies, QWidget* parent)
    : CountBadge(u"tid_unlocked_goals_waiting_approval_badge"_s, parent) {
    // An absent list counts as 0, which empties the badge.
    if (dependencies.unlockedGoals)
        subscriptions_.add(dependencies.unlockedGoals(
            [this](const std::optional<std::vector<UnlockedGoal>>& goals) { setCount(goals ? countOf(*goals) : 0); }));
}

// The listener calls setCount on this object, so it is dropped before the CountBadge part is
// destroyed.
UnlockedGoalsWaitingApprovalBadge::~UnlockedGoalsWaitingApprovalBadge() { subscriptions_.clear(); }

qint64 UnlockedGoalsWaitingApprovalBadge::countOf(const std::vector<UnlockedGoal>& goals) {
    return std::count_if(goals.begin(), goals.end(),
                         [](const UnlockedGoal& goal) { return goal.status == UnlockedGoalStatus::waiting_approval; });
}
