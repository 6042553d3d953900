#pragma once

#include "app/ui/mobile_main/dashboard_screen/activities_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_home.h"

#include <QString>

class GlobalsProvider;
class QWidget;

// The parent's home page and its side column, each given what it uses from the service
// container.
namespace HomeRoutes {

// A family member's card on the home page; none until the card's screen is wired.
std::function<QWidget*(const QString& avatarId, QWidget* parent)> memberCardFactory(GlobalsProvider& container);

DeviceWarningCard::Dependencies deviceWarnings(GlobalsProvider& container);
// The new PIN's write is awaited, so the toast tells whether it was stored.
ParentPinWarning::Dependencies parentPinWarning(GlobalsProvider& container);
// A rejection tells its outcome; an approval goes through the bonus chooser.
ActivitiesForApprovalWidget::Dependencies activitiesForApproval(GlobalsProvider& container);
GoalsForApprovalWidget::Dependencies goalsForApproval(GlobalsProvider& container);
MobileParentHome::Dependencies parentHome(GlobalsProvider& container);

// The home page; an empty `avatarId` (the web edition) lists every member.
QWidget* makeParentHome(GlobalsProvider& container, QString avatarId, QWidget* parent);

}  // namespace HomeRoutes
