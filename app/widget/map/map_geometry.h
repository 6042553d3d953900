#pragma once

#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/utils/tuple.h"

#include <QList>

#include <variant>
#include <vector>

// A position on a map, in degrees.
struct MapLatLng {
    double latitude = 0;
    double longitude = 0;
    // The map's form: latitude clamped to ±90, longitude wrapped into [-180, 180).
    static MapLatLng clampedAndWrapped(double latitude, double longitude);
    friend bool operator==(const MapLatLng&, const MapLatLng&) = default;
};

// How a map frames positions: unchanged, on one point at a zoom, or a rectangle.
struct MapCameraFitNone {
    friend bool operator==(const MapCameraFitNone&, const MapCameraFitNone&) = default;
};
struct MapCameraFitPoint {
    MapLatLng target;
    double zoom = 15;
    friend bool operator==(const MapCameraFitPoint&, const MapCameraFitPoint&) = default;
};
struct MapCameraFitBounds {
    MapLatLng southWest;
    MapLatLng northEast;
    friend bool operator==(const MapCameraFitBounds&, const MapCameraFitBounds&) = default;
};
using MapCameraFit = std::variant<MapCameraFitNone, MapCameraFitPoint, MapCameraFitBounds>;

namespace PolylineSmoother {
// A uniform Catmull-Rom spline through every point: 8 points a segment and the last
// point, 8·(n−1)+1 in all; fewer than 3 points come back as they are.
std::vector<MapLatLng> catmullRom(const std::vector<MapLatLng>& points);
}  // namespace PolylineSmoother

namespace MapBoundsCalculator {
inline constexpr double kPointZoom = 15;
// None for no position, a point for one or for several equal ones, else the bounds.
MapCameraFit calculate(const std::vector<MapLatLng>& positions);
}  // namespace MapBoundsCalculator

namespace ListAvatarBreadcrumb {
// The mean position (0, 0 for none), in the map's form; longitudes averaged as numbers.
MapLatLng getLatLon(const std::vector<AvatarBreadcrumb>& breadcrumbs);
// Numbered stops: each breadcrumb joins the nearest group whose moving mean is within
// 100 m (the earlier on a tie) or starts one. Numbers count down from the list's length.
std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> groupByDistance(
    const std::vector<AvatarBreadcrumb>& breadcrumbs);
// Drops fixes less accurate than 100 m and merges jitter into stays: a fix within the
// larger of 1.5 × its accuracy and 10 m of the last stay extends it, and so does one
// that strays once and comes back.
std::vector<AvatarBreadcrumb> reapplyMovementThreshold(const std::vector<AvatarBreadcrumb>& breadcrumbs);
}  // namespace ListAvatarBreadcrumb
