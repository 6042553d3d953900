#pragma once

#include "app/ui/actions/events_screen_mobile_web.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The event log page, given what it uses from the service container.
namespace EventsRoutes {

EventsScreenMobileWeb::Dependencies eventsPage(GlobalsProvider& container);
// The page for an "/events" page request; `arguments` is the request's argument.
QWidget* makeEventsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

}  // namespace EventsRoutes
