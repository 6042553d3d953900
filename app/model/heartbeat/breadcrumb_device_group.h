#pragma once

#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <QString>

#include <vector>

// One device track of a child: its breadcrumbs newest first.
class BreadcrumbDeviceGroup {
public:
    BreadcrumbDeviceGroup(QString deviceId, std::vector<AvatarBreadcrumb> breadcrumbs)
        : deviceId(std::move(deviceId)), breadcrumbs(std::move(breadcrumbs)) {}

    // The stays worth showing, newest first: the newest always, every other one only
    // when it lasted more than 2 whole minutes (so at least 180 s).
    std::vector<AvatarBreadcrumb> displayBreadcrumbs() const;

    friend bool operator==(const BreadcrumbDeviceGroup&, const BreadcrumbDeviceGroup&) = default;

    QString deviceId;  // "" for breadcrumbs without a device
    std::vector<AvatarBreadcrumb> breadcrumbs;
};

// Turns one child's breadcrumbs (any order) into clean device tracks: the main track
// first, then one group for each other device that kept breadcrumbs of its own. Each
// device's track is cleaned of inaccurate fixes and jitter; the main device is the one
// that travelled farthest (then more points, then the newest fix, then the first seen),
// and another device's breadcrumb joins it only when it fits in time and distance with
// every breadcrumb the main track holds. Pure: no clock, no data, input unchanged.
std::vector<BreadcrumbDeviceGroup> splitBreadcrumbsByDevice(const std::vector<AvatarBreadcrumb>& breadcrumbs);

// The history window of the location maps, in hours; its text form is "Range.HOUR_1" ….
KESTROVA_ENUM_TYPE_NAME(LocationRange, u"Range", HOUR_1, HOURS_3, HOURS_6, HOURS_12, HOURS_24, HOURS_48)

namespace LocationRanges {
int value(LocationRange range);
// "1 hour", "3 hours" …, in the selected language, looked up at each call.
QString title(LocationRange range);
}  // namespace LocationRanges
