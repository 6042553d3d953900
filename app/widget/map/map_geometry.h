#pragma once

#include "app/model/heartbeat/map_lat_lng.h"

#include <utility>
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

// The web-mercator projection (EPSG:3857) in pixels of a world 256·2^zoom wide, its
// origin at the north-west corner. Latitudes beyond ±85.0511° are held at the edge;
// longitudes are not wrapped.
namespace WebMercator {
inline constexpr double kTileSize = 256;
inline constexpr double kMaxLatitude = 85.05112878;
double worldSize(double zoom);
struct Pixel {
    double x = 0;
    double y = 0;
};
Pixel project(const MapLatLng& position, double zoom);
MapLatLng unproject(const Pixel& pixel, double zoom);
// The zoom that shows the bounds within a view of `width`×`height` less `padding` on
// every side, and the centre of the bounds.
std::pair<MapLatLng, double> fitBounds(const MapLatLng& southWest, const MapLatLng& northEast, double width,
                                       double height, double padding, double maxZoom = 21);
}  // namespace WebMercator
