#pragma once

#include "app/widget/user_card/child_style_card.h"

#include <QString>

#include <functional>

class ActionService;
class CalendarService;
class CorrectedClock;
class GlobalDataHolder;
class GlobalsProvider;
class LogService;
class ModeRuleService;
class QWidget;
class SelectedDependenciesService;
class SessionService;
class TimeBarService;

// The family cards: each card's set of live lists and computations, taken from the
// service container.
namespace FamilyCardRoutes {

// One child's card: the state hub's live lists, the time bar's and mode rules'
// computations over the corrected clock, the last session of any day, and the
// cancellation written through the action service.
ChildStyleCard::Dependencies childStyleCard(GlobalsProvider& container);

// The services a child's card reads, for a caller without the container (a benchmark
// over a family's services).
struct ChildStyleCardServices {
    SelectedDependenciesService& hub;
    GlobalDataHolder& holder;
    SessionService& sessions;
    LogService& log;
    TimeBarService& timeBar;
    ModeRuleService& modeRules;
    CalendarService& calendars;
    ActionService& actions;
    const CorrectedClock& clock;
};
ChildStyleCard::Dependencies childStyleCard(const ChildStyleCardServices& services);
ChildStyleCard* makeChildStyleCard(GlobalsProvider& container, const QString& avatarId, bool onChildDashboard,
                                   QWidget* parent);
// The same as a factory, for a card or screen that embeds a child's card.
using ChildStyleCardFactory = std::function<QWidget*(const QString& avatarId, bool onChildDashboard, QWidget* parent)>;
ChildStyleCardFactory childStyleCardFactory(GlobalsProvider& container);

}  // namespace FamilyCardRoutes
