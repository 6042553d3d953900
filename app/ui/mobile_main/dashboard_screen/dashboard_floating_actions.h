#pragma once

#include "app/model/account.h"
#include "app/widget/fab/floating_multi_actions_button.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The parent console's floating area over its page: the help button always, and on the
// home page ("/main") the parent's quick actions: choose a mode, change user, add an
// activity, add a session and, for a family with quizzes, play a quiz. An action whose
// dialog this build lacks is left out. Made anew for each page.
class DashboardFloatingActions : public FloatingMultiActionsButton {
    Q_OBJECT
public:
    struct Dependencies {
        // The family account: the quiz needs its quizzes feature.
        LiveSource<Account> account;
        // This computer's device record, when known.
        std::function<std::optional<QString>()> thisDeviceId;
        // The help button for the parent's console.
        std::function<QWidget*(QWidget* parent)> makeHelpButton;
    };

    DashboardFloatingActions(Dependencies dependencies, QString loggedAvatarId, QString pageName,
                             QWidget* parent = nullptr);
    ~DashboardFloatingActions() override;

    const QString& pageName() const { return pageName_; }
    // The actions' ids (their test ids) for `pageName`, in their order.
    static std::vector<QString> actionIdsFor(const QString& pageName, bool quizzesEnabled);

private:
    std::vector<ActionData> actionsFor(bool quizzesEnabled);

    Dependencies dependencies_;
    QString loggedAvatarId_;
    QString pageName_;
    bool quizzesEnabled_ = false;
    SubscriptionBag subscriptions_;
};
