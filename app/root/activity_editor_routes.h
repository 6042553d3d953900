#pragma once

#include "app/dialogs/activity/activity_dialog.h"
#include "app/dialogs/activity/delete_scheduled_activity_dialog.h"
#include "app/dialogs/activity/template_dialog.h"

#include <qcoro/qcorotask.h>

class GlobalsProvider;
class QWidget;
struct Openers;

// The activity editor and its delete-scheduled dialog, built from the service container:
// the state hub's live lists, the awaited writes of the activity, template and rule
// services, the action log and the sub-dialogs' openers.
namespace ActivityEditorRoutes {

ActivityEditorOperations::Services operations(GlobalsProvider& container);
ActivityDialog::Dependencies activityDialog(GlobalsProvider& container);
DeleteScheduledActivityDialog::Dependencies deleteScheduledDialog(GlobalsProvider& container);

TemplateDialog::Dependencies templateDialog(GlobalsProvider& container);

// Show the editors over `from`'s window: true once they saved or deleted.
QCoro::Task<bool> openActivityEditor(GlobalsProvider& container, QWidget* from, const Activity& activity);
QCoro::Task<bool> openTemplateEditor(GlobalsProvider& container, QWidget* from, const ActivityTemplate& item);

// Fills the editors' opener slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ActivityEditorRoutes
