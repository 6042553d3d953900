#pragma once

#include "app/routing/navigator.h"

#include <optional>

class GlobalsProvider;

// The desktop's route table: a route name and its arguments give the route of its
// page, or none for a name it does not know or arguments of the wrong kind (both
// logged: names may come from outside).
namespace DesktopRouter {

std::optional<Navigator::Route> generateRoute(const RouteSettings& settings, GlobalsProvider& container);

}  // namespace DesktopRouter
