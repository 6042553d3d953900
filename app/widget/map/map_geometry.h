#pragma once

#include "app/model/heartbeat/map_lat_lng.h"

#include <variant>
#include <vector>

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
