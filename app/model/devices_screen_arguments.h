#pragma once

#include "app/enum/device_health.h"
#include "platform/value/value.h"

#include <QString>
#include <QUrlQuery>

#include <optional>
#include <vector>

// The optional arguments of the devices page, carried by a "/devices" page request as a
// map ("redirectDeviceId", "healthFilter", "scrollToBottom", "timezoneMismatch") or read
// from a web route's query.
struct DevicesScreenArguments {
    std::optional<QString> redirectDeviceId;
    std::vector<DeviceHealth> healthFilter;
    bool scrollToBottom = false;
    bool timezoneMismatch = false;

    // The query form: the filter is a comma-separated list of value names, names that
    // match no value are dropped; the flags hold only for the exact text "true".
    static DevicesScreenArguments fromRoutingData(const QUrlQuery& query);
    // A page request's argument: a map with the query's keys (the filter as a list of
    // names or as the comma-separated text); anything else gives no arguments.
    static DevicesScreenArguments fromValue(const platform::Value& value);
    platform::Value toValue() const;
    QString toString() const;

    friend bool operator==(const DevicesScreenArguments&, const DevicesScreenArguments&) = default;
};
