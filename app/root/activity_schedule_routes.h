#pragma once

#include "app/dialogs/activity/manage_activity_schedule_dialog.h"

class GlobalsProvider;
struct Openers;

// The activity schedule dialog, given what it uses from the service container: the
// corrected clock, fresh ids and the state hub's live modes.
namespace ActivityScheduleRoutes {

ManageActivityScheduleDialog::Dependencies scheduleDialog(GlobalsProvider& container);
// Fills the activity schedule's opener slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ActivityScheduleRoutes
