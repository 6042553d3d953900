#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/ui/mobile_main/dashboard_screen/approval_side_card.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include "platform/value/value.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// The side-column card of today's activities that wait for a parent: one is shown with
// its reject and approve buttons so the parent decides in place; several are counted
// and lead to the activities page filtered to them; none take no space.
class ActivitiesForApprovalWidget : public ApprovalSideCard {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Activity>> todaysActivities;
        std::function<std::vector<Avatar>()> avatars;
        std::function<std::optional<Avatar>()> selectedAvatar;  // the signed-in adult, who rejects
        // Rejects the activity: none once done, else the failure's text.
        std::function<QCoro::Task<std::optional<QString>>(Activity, std::optional<Avatar>, std::vector<Avatar>)>
            rejectActivity;
        // Opens the dialog in which the parent sets times done and bonuses and approves.
        std::function<void(QWidget* from, const Activity& activity)> approveActivity;
        std::function<void(const platform::Value& arguments)> navigateToActivities;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    explicit ActivitiesForApprovalWidget(Dependencies dependencies, QWidget* parent = nullptr);
    ~ActivitiesForApprovalWidget() override;

    const std::vector<Activity>& waiting() const { return waiting_; }

protected:
    QWidget* buildSingle() override;
    void openAll() override;

private:
    void setTodayActivities(const std::vector<Activity>& activities);
    void reject(const Activity& activity, const std::vector<Avatar>& avatars);

    Dependencies dependencies_;
    std::vector<Activity> waiting_;
    SubscriptionBag subscriptions_;
};
