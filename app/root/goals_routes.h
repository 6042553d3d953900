#pragma once

#include "app/dialogs/goal/goal_dialog.h"
#include "app/ui/goals/goals_screen_mobile_web.h"
#include "platform/value/value.h"

#include <qcoro/qcorotask.h>

#include <optional>

class GlobalsProvider;
class QWidget;

// The goals page and the goal editor, given what they use from the service container.
namespace GoalsRoutes {

GoalDialog::Dependencies goalDialog(GlobalsProvider& container);
GoalsScreenMobileWeb::Dependencies goalsPage(GlobalsProvider& container);

// The page for the "/goals" page request, on the tab its arguments name.
QWidget* makeGoalsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// The goal editor: true after a save or deletion, false after Cancel.
QCoro::Task<std::optional<bool>> openGoalDialog(GlobalsProvider& container, QWidget* from, Goal goal);

}  // namespace GoalsRoutes
