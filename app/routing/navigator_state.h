#pragma once

#include "app/routing/route_settings.h"

#include <functional>
#include <optional>

class QWidget;

// What the navigation service needs of the application's navigator.
class NavigatorState {
public:
    virtual ~NavigatorState() = default;

    virtual QWidget* navigatorWidget() = 0;
    virtual bool pushNamed(const QString& name, const platform::Value& arguments) = 0;
    virtual bool replaceAll(const QString& name, const platform::Value& arguments) = 0;
    virtual void popUntilFirst() = 0;
    virtual std::optional<RouteSettings> currentSettings() const = 0;
    virtual bool anyRoute(const std::function<bool(const RouteSettings&)>& test) const = 0;
    // Removes the route on top when another lies below it; false when nothing was removed.
    virtual bool maybePop() { return false; }
};
