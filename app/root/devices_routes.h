#pragma once

#include "app/ui/devices/devices_screen_mobile_web.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The devices page, given what it uses from the service container.
namespace DevicesRoutes {

DevicesScreenMobileWeb::Dependencies devicesPage(GlobalsProvider& container);
// The page for a "/devices" page request; `arguments` is the request's argument.
QWidget* makeDevicesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

}  // namespace DevicesRoutes
