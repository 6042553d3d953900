#pragma once

#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/model/heartbeat/map_lat_lng.h"
#include "app/utils/tuple.h"

#include <QList>

#include <vector>

// Operations over lists of breadcrumbs that clean and group them.
namespace ListAvatarBreadcrumb {
// The mean position (0, 0 for none), in the map's form; longitudes averaged as numbers.
MapLatLng getLatLon(const std::vector<AvatarBreadcrumb>& breadcrumbs);
// Numbered stops: each breadcrumb joins the nearest group whose moving mean is within
// 100 m (the earlier on a tie) or starts one. Numbers count down from the list's length.
std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> groupByDistance(
    const std::vector<AvatarBreadcrumb>& breadcrumbs);
// Drops fixes less accurate than 100 m and merges jitter into stays: a fix within the
// larger of 1.5 × its accuracy and 10 m of the last stay extends it, and so does one
// that strays once and comes back. The input is ordered oldest first.
std::vector<AvatarBreadcrumb> reapplyMovementThreshold(const std::vector<AvatarBreadcrumb>& breadcrumbs);
}  // namespace ListAvatarBreadcrumb
