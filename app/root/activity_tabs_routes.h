#pragma once

#include "app/ui/activities/activities_screen_arguments.h"
#include "app/ui/activities/completed_activities_tab.h"
#include "app/ui/activities/scheduled_activities_tab.h"

class GlobalsProvider;
class QWidget;

// The completed and scheduled tabs of the activities page, given what they use from
// the service container.
namespace ActivityTabsRoutes {

CompletedActivitiesTab::Dependencies completedTab(GlobalsProvider& container);
ScheduledActivitiesTab::Dependencies scheduledTab(GlobalsProvider& container);
QWidget* makeCompletedTab(GlobalsProvider& container, const ActivitiesScreenArguments& arguments, QWidget* parent);
QWidget* makeScheduledTab(GlobalsProvider& container, const ActivitiesScreenArguments& arguments, QWidget* parent);

}  // namespace ActivityTabsRoutes
