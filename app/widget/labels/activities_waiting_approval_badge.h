#pragma once

#include "app/model/activities_agenda.h"
#include "app/widget/labels/count_badge.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <vector>

// How many of today's activities the children sent for approval, over the whole family.
class ActivitiesWaitingApprovalBadge : public CountBadge {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<ActivitiesAgenda>> agendas;  // today's agenda of each child
    };

    explicit ActivitiesWaitingApprovalBadge(const Dependencies& dependencies, QWidget* parent = nullptr);
    ~ActivitiesWaitingApprovalBadge() override;

    static qint64 countOf(const std::vector<ActivitiesAgenda>& agendas);

private:
    SubscriptionBag subscriptions_;
};
