#pragma once

#include "app/widget/labels/activities_waiting_approval_badge.h"
#include "app/widget/labels/surveys_pending_builder.h"
#include "app/widget/labels/surveys_to_vote_badge.h"
#include "app/widget/labels/unlocked_goals_waiting_approval_badge.h"
#include "app/widget/user_card/device_time_widget.h"

class GlobalsProvider;
class QWidget;

// The routes of the family's small live widgets: the approval and survey counters, and
// the device time panel. Each fills its widget's dependencies from the service container.
namespace BadgeRoutes {

// Today's agendas of the state hub.
ActivitiesWaitingApprovalBadge::Dependencies activitiesWaitingApprovalBadge(GlobalsProvider& container);
// The family's unlocked goals of the state hub.
UnlockedGoalsWaitingApprovalBadge::Dependencies unlockedGoalsWaitingApprovalBadge(GlobalsProvider& container);
// Every survey, and the selected member's votes read within the selected family (a family
// may read only its own votes).
SurveysPendingBuilder::Dependencies surveysPending(GlobalsProvider& container);
// The family's devices and open commands; writes through the device and action services,
// the request naming the member selected here and this computer.
DeviceTimeWidget::Dependencies deviceTimeWidget(GlobalsProvider& container);

ActivitiesWaitingApprovalBadge* makeActivitiesWaitingApprovalBadge(GlobalsProvider& container, QWidget* parent);
UnlockedGoalsWaitingApprovalBadge* makeUnlockedGoalsWaitingApprovalBadge(GlobalsProvider& container, QWidget* parent);
SurveysToVoteBadge* makeSurveysToVoteBadge(GlobalsProvider& container, QWidget* parent);
DeviceTimeWidget* makeDeviceTimeWidget(GlobalsProvider& container, DeviceTimeWidget::ViewType viewType,
                                       const QString& deviceId, QWidget* parent);

}  // namespace BadgeRoutes
