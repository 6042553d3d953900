#pragma once

#include "app/dialogs/activity/create_activity_child_style_dialog.h"
#include "app/dialogs/activity/create_activity_dialog.h"

class GlobalsProvider;
struct Openers;

// The parent's add-activity dialog and the child's choose-activity dialog, built from the
// service container: the family's avatars and catalogue from the state hub, the activity
// service's recent activities and writes, the corrected clock; the activity editor, the
// activity preview and the bonus chooser through the opener registry.
namespace AddActivityRoutes {

CreateActivityDialog::Dependencies createActivity(GlobalsProvider& container);
CreateActivityChildStyleDialog::Dependencies chooseActivity(GlobalsProvider& container);

// Fills the `createActivity` and `chooseActivity` slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace AddActivityRoutes
