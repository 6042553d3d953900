#pragma once

#include "app/dialogs/activity/mobile_preview_activity.h"
#include "app/ui/mobile_main/dashboard_screen/consequences_widget.h"

class GlobalsProvider;
class QWidget;

// The read-only activity view and its consequences strip, built from the service
// container: the family's live avatars, modes and mode rules from the state hub and the
// corrected clock in the family's time zone.
namespace PreviewActivityRoutes {

ConsequencesWidget::Dependencies consequencesWidget(GlobalsProvider& container);
ConsequencesWidget* makeConsequencesWidget(GlobalsProvider& container, const Activity& activity, QWidget* parent);
MobilePreviewActivity::Dependencies previewActivity(GlobalsProvider& container);
// Shows the view in a popup over the window of `from`; Esc and its close button close it.
void openPreviewActivity(GlobalsProvider& container, QWidget* from, const Activity& activity, bool showAssignees);

}  // namespace PreviewActivityRoutes
