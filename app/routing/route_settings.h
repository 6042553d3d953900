#pragma once

#include "platform/value/value.h"

#include <QString>

// A route's name and its arguments (null for none), as a navigator holds them.
struct RouteSettings {
    QString name;
    platform::Value arguments;

    bool operator==(const RouteSettings& other) const { return name == other.name && arguments == other.arguments; }
};
