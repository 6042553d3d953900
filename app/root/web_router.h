#pragma once

#include "app/routing/navigator.h"

class GlobalsProvider;

// The web edition's route table: the route name is the link's fragment, a path and a
// query. The query's selection keys choose the account, mode, device, user and avatar;
// every name gives a route (an unknown path the start page).
namespace WebRouter {

Navigator::Route generateRoute(const RouteSettings& settings, GlobalsProvider& container);

}  // namespace WebRouter
