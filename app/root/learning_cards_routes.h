#pragma once

#include "app/ui/mobile_main/dashboard_screen/parents_leaning_cards.h"
#include "app/widget/live_source.h"

#include <functional>

class GlobalsProvider;
class QWidget;

// The parent home's learning cards and its two-step tour, given what they use from the
// service container.
namespace HomeCardsRoutes {

LearningCardProgress learningCardProgress(GlobalsProvider& container);
ParentsLeaningCards::Dependencies learningCards(GlobalsProvider& container);
// The carousel for the home page's side column.
QWidget* makeLearningCards(GlobalsProvider& container, QWidget* parent);

// The tour over the window of `from`; `onCompleted` runs once both steps were seen.
void showDashboardCoachMark(QWidget* from, std::function<void()> onCompleted);
// What the shell's readiness rule reads: the cards' readiness count, and whether both
// of the tour's targets are laid out with a size.
LiveSource<int> learningCardReady();
bool coachMarkTargetsLaidOut();

}  // namespace HomeCardsRoutes
