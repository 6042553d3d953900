#pragma once

#include "app/ui/activities/activities_screen_mobile_web.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The activities page, given what it uses from the service container.
namespace ActivitiesRoutes {

ActivitiesScreenMobileWeb::Dependencies activitiesPage(GlobalsProvider& container);
// The page for an "/activities" page request; `arguments` is the request's argument.
// The page request's arguments for a reminder of `avatarId`: the family's agenda with
// that member chosen in the assigned column.
platform::Value reminderArguments(const QString& avatarId);
QWidget* makeActivitiesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

}  // namespace ActivitiesRoutes
