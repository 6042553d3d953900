#pragma once

#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_activities.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"

class GlobalsProvider;
class QWidget;

// The child's home and its history, built from the service container: the state hub's
// family, today's activities, counts and goals, the tracking engine's session, the
// activity service's undo and history query, the host's window and power actions, and
// the balance strip, child card and exchange of their own routes.
namespace ChildHomeRoutes {

MobileChildStyleDashboard::Dependencies childDashboard(GlobalsProvider& container, const QString& avatarId);
MobileChildStyleDashboard* makeChildDashboard(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

MobileChildStyleActivities::Dependencies childActivities(GlobalsProvider& container);
// The child's history in a sheet over the window of `from`.
void openChildActivities(GlobalsProvider& container, QWidget* from, const QString& avatarId);

}  // namespace ChildHomeRoutes
