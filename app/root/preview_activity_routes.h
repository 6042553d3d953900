#pragma once

#include "app/dialogs/activity/mobile_preview_activity.h"
#include "app/ui/mobile_main/dashboard_screen/consequences_widget.h"

class GlobalsProvider;
class QWidget;

// The activity preview and its consequences strip, built from the service container: the
// family's live bonuses, members, modes and mode rules from the state hub, the activity,
// template and action services, the corrected clock in the family's time zone, and the
// bonus chooser and the activity editor through the opener registry.
namespace PreviewActivityRoutes {

ConsequencesWidget::Dependencies consequencesWidget(GlobalsProvider& container);
ConsequencesWidget* makeConsequencesWidget(GlobalsProvider& container, const Activity& activity, QWidget* parent);
MobilePreviewActivity::Dependencies previewActivity(GlobalsProvider& container);
// Shows the preview in a popup over the window of `from`; Esc and its close button close it.
void openPreviewActivity(GlobalsProvider& container, QWidget* from, const Activity& activity, bool showAssignees);

}  // namespace PreviewActivityRoutes
