#include "app/widget/map/map_geometry.h"

#include <algorithm>
#include <cmath>

MapLatLng MapLatLng::clampedAndWrapped(double latitude, double longitude) {
    const double lat = std::clamp(latitude, -90.0, 90.0);
    double lon = std::fmod(longitude + 180.0, 360.0);
    if (lon < 0) lon += 360.0;
    return {lat, lon - 180.0};
}

std::vector<MapLatLng> PolylineSmoother::catmullRom(const std::vector<MapLatLng>& points) {
    const std::size_t n = points.size();
    if (n < 3) return points;
    constexpr int kSteps = 8;
    std::vector<MapLatLng> out;
    out.reserve(kSteps * (n - 1) + 1);
    const auto spline = [](double p0, double p1, double p2, double p3, double t) {
        const double t2 = t * t;
        const double t3 = t2 * t;
        return 0.5 *
               (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
    };
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const MapLatLng& p0 = points[k == 0 ? 0 : k - 1];
        const MapLatLng& p1 = points[k];
        const MapLatLng& p2 = points[k + 1];
        const MapLatLng& p3 = points[std::min(k + 2, n - 1)];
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

MapLatLng ListAvatarBreadcrumb::getLatLon(const std::vector<AvatarBreadcrumb>& breadcrumbs) {
    if (breadcrumbs.empty()) return MapLatLng::clampedAndWrapped(0, 0);
    double lat = 0;
    double lon = 0;
    for (const AvatarBreadcrumb& b : breadcrumbs) {
        lat += b.lat;
        lon += b.lon;
    }
    const auto count = double(breadcrumbs.size());
    return MapLatLng::clampedAndWrapped(lat / count, lon / count);
}

namespace {
constexpr double kBreadcrumbGroupMetres = 100;
constexpr double kBreadcrumbAccuracyLimit = 100;

std::pair<double, double> breadcrumbPoint(const MapLatLng& p) { return {p.latitude, p.longitude}; }

double breadcrumbThreshold(const AvatarBreadcrumb& b) { return std::max(1.5 * b.accuracy, 10.0); }
}  // namespace

std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> ListAvatarBreadcrumb::groupByDistance(
    const std::vector<AvatarBreadcrumb>& breadcrumbs) {
    std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> groups;
    const int count = int(breadcrumbs.size());
    for (int i = 0; i < count; ++i) {
        const AvatarBreadcrumb& b = breadcrumbs[std::size_t(i)];
        int nearest = -1;
        double nearestDistance = 0;
        for (int g = 0; g < int(groups.size()); ++g) {
            const double d = b.distanceTo(breadcrumbPoint(getLatLon(groups[std::size_t(g)].second)));
            if (d <= kBreadcrumbGroupMetres && (nearest < 0 || d < nearestDistance)) {
                nearest = g;
                nearestDistance = d;
            }
        }
        if (nearest < 0) {
            groups.emplace_back(QList<int>{count - i}, std::vector<AvatarBreadcrumb>{b});
        } else {
            groups[std::size_t(nearest)].first.append(count - i);
            groups[std::size_t(nearest)].second.push_back(b);
        }
    }
    return groups;
}

std::vector<AvatarBreadcrumb> ListAvatarBreadcrumb::reapplyMovementThreshold(
    const std::vector<AvatarBreadcrumb>& breadcrumbs) {
    std::vector<AvatarBreadcrumb> kept;
    for (const AvatarBreadcrumb& b : breadcrumbs)
        if (b.accuracy <= kBreadcrumbAccuracyLimit) kept.push_back(b);  // NaN fails the test too
    if (kept.empty()) return {};
    std::vector<AvatarBreadcrumb> result{kept.front()};
    std::size_t j = 1;
    while (j < kept.size()) {
        AvatarBreadcrumb& last = result.back();
        const AvatarBreadcrumb& current = kept[j];
        const auto point = [](const AvatarBreadcrumb& b) {
            const auto [lat, lon] = b.latLng();
            return std::pair<double, double>{lat, lon};
        };
        if (last.distanceTo(point(current)) < breadcrumbThreshold(current)) {
            last = last.copyWith(current.lastRecordedAt);
            j += 1;
        } else if (j + 1 < kept.size() && last.distanceTo(point(kept[j + 1])) < breadcrumbThreshold(kept[j + 1])) {
            // One fix that strays and comes back is noise.
            last = last.copyWith(kept[j + 1].lastRecordedAt);
            j += 2;
        } else {
            result.push_back(current);
            j += 1;
        }
    }
    return result;
}
