#pragma once

#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_selected_user_dashboard.h"

#include <QString>

class GlobalsProvider;
class QWidget;

// The parent's page of one member, built from the service container: the family's live
// lists from the state hub, this computer's session from the tracking service, the
// awaited delete of a rule, the action log, the toasts and the pages of the tabs.
namespace ChildPageRoutes {

// `desktop` chooses the header with this computer's controls (the desktop edition).
AvatarDetailsTabs::Dependencies avatarDetailsTabs(GlobalsProvider& container, bool desktop);
// The summary tab: the member's card and today's counters.
MobileParentSelectedUserDashboard::Dependencies summary(GlobalsProvider& container);
AvatarDetailsTabs* makeAvatarDetailsTabs(GlobalsProvider& container, const QString& avatarId, bool desktop);

}  // namespace ChildPageRoutes
