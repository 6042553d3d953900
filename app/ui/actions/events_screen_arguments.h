#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// What the event log opens with: when a device is named, only the entries made on or
// addressed to that device.
struct EventsScreenArguments {
    std::optional<QString> filterByDeviceId;

    // From a page address's query keys.
    static EventsScreenArguments fromRoutingData(const std::optional<QString>& filterByDeviceId);
    // From a page request's arguments (`toValue`, or the web router's map of query keys);
    // anything else, an empty id among them, gives no filter.
    static EventsScreenArguments fromValue(const platform::Value& arguments);
    platform::Value toValue() const;
    QString toString() const;

    friend bool operator==(const EventsScreenArguments&, const EventsScreenArguments&) = default;
};
