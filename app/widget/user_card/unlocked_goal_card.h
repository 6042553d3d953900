#pragma once

#include "app/model/avatar.h"
#include "app/model/unlocked_goal.h"

#include <QWidget>

#include <functional>
#include <vector>

// A goal a child unlocked with gems: who wants it, the goal and its cost, and for a
// goal still waiting the parent's reject and approve buttons (the caller's actions).
class UnlockedGoalCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> approve;
        std::function<void()> reject;
    };

    UnlockedGoalCard(const UnlockedGoal& goal, const std::vector<Avatar>& avatars, Actions actions,
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
