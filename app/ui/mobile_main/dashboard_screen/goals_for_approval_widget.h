#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/unlocked_goal.h"
#include "app/ui/mobile_main/dashboard_screen/approval_side_card.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include "platform/value/value.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// The side-column card of goals that children unlocked and that wait for a parent: one
// is shown with its reject and approve buttons; several are counted and open the goals
// page on its unlocked goals; none take no space.
class GoalsForApprovalWidget : public ApprovalSideCard {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<UnlockedGoal>> unlockedGoals;
        std::function<std::vector<Avatar>()> avatars;
        std::function<std::optional<QString>()> selectedAvatarId;  // the adult recorded on a refund
        std::function<QCoro::Task<bool>(QString goalId)> approveGoal;
        std::function<QCoro::Task<bool>(QString goalId, std::optional<QString> rejectingAvatarId)> rejectGoal;
        // Posts a page request of the parent shell.
        std::function<void(const QString& route, const platform::Value& arguments)> requestPage;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    explicit GoalsForApprovalWidget(Dependencies dependencies, QWidget* parent = nullptr);
    ~GoalsForApprovalWidget() override;

    const std::vector<UnlockedGoal>& waiting() const { return waiting_; }

protected:
    QWidget* buildSingle() override;
    void openAll() override;

private:
    void setUnlockedGoals(const std::vector<UnlockedGoal>& goals);

    Dependencies dependencies_;
    std::vector<UnlockedGoal> waiting_;
    SubscriptionBag subscriptions_;
};
