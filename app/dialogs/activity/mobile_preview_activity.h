#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

// The read-only view of one activity: its picture, name, assignees (when asked for), time
// slot and, for an activity with a consequence, the consequences strip. Esc and the close
// button close it.
class MobilePreviewActivity : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        std::function<QDateTime()> now;  // the family's time zone
        // The consequences strip of the activity (its route builds it over the live rules).
        std::function<QWidget*(const Activity& activity, QWidget* parent)> makeConsequences;
    };

    MobilePreviewActivity(Dependencies dependencies, Activity activity, bool showAssignees, QWidget* parent = nullptr);
    ~MobilePreviewActivity() override;

    // Whether the activity has a consequence, so the strip is shown.
    static bool hasConsequence(const Activity& activity);
    QWidget* consequences() const { return consequences_; }

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAssignees(const std::vector<Avatar>& avatars);

    Dependencies dependencies_;
    Activity activity_;
    SubscriptionBag subscriptions_;
    QLabel* assignees_ = nullptr;
    QWidget* consequences_ = nullptr;
};
