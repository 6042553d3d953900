#pragma once

#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

// The child's dashboard on this computer: it greets the child by name, shows the child's
// card (what runs now, the time left) and, as it opens, starts the child's session here.
class MobileChildStyleDashboard : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;  // the family's avatars
        // Starts the session of the selected avatar and mode on this computer (three
        // tries, nobody waits); none where nothing is tracked.
        std::function<void()> startSession;
        // The child's live card under the greeting (its on-dashboard form); none leaves it out.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeChildCard;
        // The child's balance strip at the top, tapped to exchange; none leaves it out.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeBalanceStrip;
    };

    MobileChildStyleDashboard(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileChildStyleDashboard() override;

    const QString& avatarId() const { return avatarId_; }

private:
    QString avatarId_;
    QLabel* name_ = nullptr;
    SubscriptionBag subscriptions_;
};
