/*
 * Works out path curves and camera fits as functions that share no state. Positions are reduced to
 * a point or a rectangle, and a rectangle becomes a centre and a zoom by way of world pixels. In
 * those pixels y grows southwards, so the northern corner has the smaller y.
 */
#include "app/widget/map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::vector<MapLatLng> PolylineSmoother::catmullRom(const std::vector<MapLatLng>& points) {
    const std::size_t n = points.size();
    if (n < 3) return points;
    constexpr int kSteps = 8;
    std::vector<MapLatLng> out;
    out.reserve(kSteps * (n - 1) + 1);
    const auto spline = [](double p0, double p1, double p2, double p3, double t) {
        const double t2 = t * t;
        const double t3 = t2 * t;
        // At t = 0 this is p1 and at t = 1 it is p2, so the curve passes through the given points.
        // With values 0, 0, 8, 8 the middle, t = 0.5, is 4.
        return 0.5 *
               (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
    };
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const MapLatLng& p0 = points[k == 0 ? 0 : k - 1];
        const MapLatLng& p1 = points[k];
        const MapLatLng& p2 = points[k + 1];
        const MapLatLng& p3 = points[std::min(k + 2, n - 1)];
        // Stops at 7/8, since t = 1 is the next segment's first point; the last point is added
        // after the loop. Three points give 2·8 + 1 = 17.
        for (int j = 0; j < kSteps; ++j) {
            const double t = double(j) / kSteps;
            out.push_back({spline(p0.latitude, p1.latitude, p2.latitude, p3.latitude, t),
                           spline(p0.longitude, p1.longitude, p2.longitude, p3.longitude, t)});
        }
    }
    out.push_back(points.back());
    return out;
}

MapCameraFit MapBoundsCalculator::calculate(const std::vector<MapLatLng>& positions) {
    if (positions.empty()) return MapCameraFitNone{};
    if (positions.size() == 1) return MapCameraFitPoint{positions.front(), kPointZoom};
    MapLatLng low = positions.front();
    MapLatLng high = positions.front();
    for (const MapLatLng& p : positions) {
        // A comparison with NaN is false: such a value changes nothing.
        if (p.latitude < low.latitude) low.latitude = p.latitude;
        if (p.latitude > high.latitude) high.latitude = p.latitude;
        if (p.longitude < low.longitude) low.longitude = p.longitude;
        if (p.longitude > high.longitude) high.longitude = p.longitude;
    }
    if (low == high) return MapCameraFitPoint{positions.front(), kPointZoom};
    return MapCameraFitBounds{low, high};
}

double WebMercator::worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

WebMercator::Pixel WebMercator::project(const MapLatLng& position, double zoom) {
    const double size = worldSize(zoom);
    const double latitude = std::clamp(position.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double x = (position.longitude + 180) / 360 * size;
    const double y = (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / std::numbers::pi) / 2 * size;
    return {x, y};
}

MapLatLng WebMercator::unproject(const Pixel& pixel, double zoom) {
    const double size = worldSize(zoom);
    const double longitude = pixel.x / size * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * pixel.y / size);
    const double latitude = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {latitude, longitude};
}

std::pair<MapLatLng, double> WebMercator::fitBounds(const MapLatLng& southWest, const MapLatLng& northEast,
                                                    double width, double height, double padding, double maxZoom) {
    const Pixel low = project(southWest, 0);
    const Pixel high = project(northEast, 0);
    // The floors keep the division and the logarithm defined for bounds without width or height,
    // and for padding larger than the view.
    const double spanX = std::max(std::abs(high.x - low.x), 1e-12);
    const double spanY = std::max(std::abs(high.y - low.y), 1e-12);
    const double usableW = std::max(width - 2 * padding, 1.0);
    const double usableH = std::max(height - 2 * padding, 1.0);
    // A span of s pixels at zoom 0 is s·2^z at zoom z, hence the logarithm, and the tighter axis
    // decides: spans of 4×4 in a usable 1024×512 give 8 and 7, so 7.
    const double zoom = std::clamp(std::min(std::log2(usableW / spanX), std::log2(usableH / spanY)), 0.0, maxZoom);
    // Halved in pixels, not degrees: Mercator stretches latitudes towards the poles, so the mean
    // latitude would not be drawn in the middle.
    const MapLatLng centre = unproject({(low.x + high.x) / 2, (low.y + high.y) / 2}, 0);
    return {centre, zoom};
}
