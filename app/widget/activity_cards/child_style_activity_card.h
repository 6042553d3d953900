#pragma once

#include "app/model/activity.h"
#include "app/widget/activity_cards/activity_card_parts.h"

#include <QDateTime>

#include <functional>

#include <qcoro/qcorotask.h>

class ActivityImageWidgetNew;
class ActivityRewards;

// The child's big card of one activity: the picture (grey once done, with the due-time
// badge while to do), the name, the reward strip and the button to complete it or undo
// the completion. A checklist not ticked through opens the activity instead of completing
// it, so the child ticks the items first. It writes nothing: every action is a callback.
class ChildStyleActivityCard : public ActivityCardFrame {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>(const Activity& activity)>;
    struct Options {
        Activity activity;
        Action onUndo;
        Action onComplete;
        Action onOpen;
        std::function<QDateTime()> now;  // the family's present
        int imageSize = 200;
    };

    explicit ChildStyleActivityCard(Options options, QWidget* parent = nullptr);

    const Activity& activity() const { return options_.activity; }
    ActivityImageWidgetNew* picture() const { return picture_; }
    ActivityRewards* rewards() const { return rewards_; }
    QWidget* dueTime() const { return dueTime_; }

private:
    void run(const Action& action);

    Options options_;
    ActivityImageWidgetNew* picture_ = nullptr;
    ActivityRewards* rewards_ = nullptr;
    QWidget* dueTime_ = nullptr;
};
