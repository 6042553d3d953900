#pragma once

#include "app/model/unlocked_goal.h"

#include <QWidget>

// One goal a child bought, as the child sees it: its picture, name and price (crossed
// out once the gems went back), and where the parents have it, with a turning clock
// while it waits.
class ChildStyleUnlockedGoalCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureSide = 140;

    explicit ChildStyleUnlockedGoalCard(UnlockedGoal unlockedGoal, QWidget* parent = nullptr);

    const UnlockedGoal& unlockedGoal() const { return unlockedGoal_; }
    // Whether the status's icon turns.
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UnlockedGoal unlockedGoal_;
};
