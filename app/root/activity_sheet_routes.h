#pragma once

#include "app/dialogs/activity/manage_activity_checklist_dialog.h"
#include "app/dialogs/activity/manage_activity_tags_dialog.h"

#include <optional>

#include <qcoro/qcorotask.h>

class GlobalsProvider;
class QWidget;

// The checklist and tags sheets of the activity and template editors, built from the
// service container: the manager flag, the selected avatar of the state hub, the
// corrected clock and the activity service's tag suggestions.
namespace ActivitySheetRoutes {

ManageActivityChecklistDialog::Dependencies checklistDialog(GlobalsProvider& container);
ManageActivityTagsDialog::Dependencies tagsDialog(GlobalsProvider& container);

// Show the sheet over the window of `from`: the edited activity, none when closed
// without Save or Apply.
QCoro::Task<std::optional<Activity>> openChecklist(GlobalsProvider& container, QWidget* from, Activity activity);
QCoro::Task<std::optional<Activity>> openTags(GlobalsProvider& container, QWidget* from, Activity activity);

}  // namespace ActivitySheetRoutes
