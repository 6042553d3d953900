#include "app/model/heartbeat/list_avatar_breadcrumb.h"

#include <algorithm>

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
