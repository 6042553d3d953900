#pragma once

#include "app/dialogs/goal/goal_preview.h"
#include "app/ui/mobile_main/dashboard_screen/child_goals_screen_mobile_web.h"

#include <qcoro/qcorotask.h>

#include <optional>

class GlobalsProvider;
class QWidget;

// The child's goals page, the goal preview and the question before a purchase, given
// what they use from the service container.
namespace ChildGoalsRoutes {

GoalPreview::Dependencies goalPreview(GlobalsProvider& container);
ChildGoalsScreenMobileWeb::Dependencies childGoalsScreen(GlobalsProvider& container);

// The page of the child `avatarId` (the child dashboard's goals tab).
QWidget* makeChildGoalsScreen(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

// The preview of `goal` for the child: true once the child bought it there.
QCoro::Task<std::optional<bool>> openGoalPreview(GlobalsProvider& container, QWidget* from, Goal goal,
                                                 QString avatarId);

}  // namespace ChildGoalsRoutes
