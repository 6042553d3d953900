#pragma once

#include "app/model/goal.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/focus_ring_widget.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

// One goal a child can buy: its picture, name and the Unlock button with the price
// (paler when the gems fall short). The button buys; a click anywhere else, or Enter
// while the card has the focus, opens the goal's preview.
class ChildStyleGoalCard : public FocusRingWidget {
    Q_OBJECT
public:
    struct Options {
        Goal goal;
        bool affordable = false;
        std::function<QCoro::Task<void>(Goal goal)> onUnlock;
        std::function<void(Goal goal)> onOpen;
        bool busy = false;  // a purchase of this goal runs
    };

    static constexpr int kPictureSide = 140;

    explicit ChildStyleGoalCard(Options options, QWidget* parent = nullptr);

    const Goal& goal() const { return options_.goal; }
    bool isAffordable() const { return options_.affordable; }
    ProgressButton* unlockButton() const { return unlock_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();

    Options options_;
    QPointer<ProgressButton> unlock_;
};
