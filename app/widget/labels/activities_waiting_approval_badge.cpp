/*
 * Feeds a count badge from a live source of agendas, summing their forApproval counts on each
 * delivery.
 */
#include "app/widget/labels/activities_waiting_approval_badge.h"

using namespace Qt::StringLiterals;

ActivitiesWaitingApprovalBadge::ActivitiesWaitingApprovalBadge(const Dependencies& dependencies, QWidget* parent)
    : CountBadge(u"tid_activities_waiting_approval_badge"_s, parent) {
    if (dependencies.agendas)
        subscriptions_.add(dependencies.agendas([this](const std::optional<std::vector<ActivitiesAgenda>>& agendas) {
            // Absent agendas count as 0.
            setCount(agendas ? countOf(*agendas) : 0);
        }));
}

// The callback captures this, so the subscriptions are cleared before the badge's parts are
// destroyed.
ActivitiesWaitingApprovalBadge::~ActivitiesWaitingApprovalBadge() { subscriptions_.clear(); }

qint64 ActivitiesWaitingApprovalBadge::countOf(const std::vector<ActivitiesAgenda>& agendas) {
    qint64 sum = 0;
    for (const ActivitiesAgenda& agenda : agendas) sum += agenda.forApproval;
    return sum;
}
