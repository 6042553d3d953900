#include "app/model/heartbeat/list_avatar_breadcrumb.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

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

namespace {

// The groups' moving means on a grid of cells 0.001° (about 111 m) a side, so a
// breadcrumb is compared only with the groups whose mean lies near enough to be within
// 100 m, not with every group. Longitudes wrap around the grid as the distance does.
class GroupGrid {
public:
    static constexpr double kCell = 0.001;
    static constexpr qint64 kColumns = 360'000;
    // 100 m in degrees of latitude along the Earth the distance uses, with room for
    // rounding.
    static constexpr double kReach = kBreadcrumbGroupMetres / (6'371'000.0 * std::numbers::pi / 180) * 1.01;
    static constexpr int kMaxColumnsSearched = 64;

    // The groups whose mean may lie within 100 m of the position, or none when the
    // position is too near a pole or out of range to tell (then every group is asked).
    std::optional<std::vector<int>> near(double latitude, double longitude) const {
        if (!(std::abs(latitude) <= 85) || !(longitude >= -180 && longitude <= 180)) return std::nullopt;
        const double widest = std::cos((std::abs(latitude) + kReach) * std::numbers::pi / 180);
        const double lonReach = kReach / widest;
        const qint64 row0 = qint64(std::floor((latitude - kReach) / kCell));
        const qint64 row1 = qint64(std::floor((latitude + kReach) / kCell));
        const qint64 column0 = qint64(std::floor((longitude + 180 - lonReach) / kCell));
        const qint64 column1 = qint64(std::floor((longitude + 180 + lonReach) / kCell));
        if (column1 - column0 + 1 > kMaxColumnsSearched) return std::nullopt;
        std::vector<int> found;
        for (qint64 row = row0; row <= row1; ++row)
            for (qint64 column = column0; column <= column1; ++column) {
                const auto cell = cells_.find(key(row, column));
                if (cell != cells_.end()) found.insert(found.end(), cell->second.begin(), cell->second.end());
            }
        return found;
    }

    // Files group `g` under its mean, or takes it out of the grid for a mean that is no
    // position (it can be near nothing).
    void place(int g, const MapLatLng& mean) {
        std::optional<qint64> cell;
        if (std::isfinite(mean.latitude) && std::isfinite(mean.longitude))
            cell = key(qint64(std::floor(mean.latitude / kCell)), qint64(std::floor((mean.longitude + 180) / kCell)));
        if (std::size_t(g) >= placed_.size()) placed_.resize(std::size_t(g) + 1);
        std::optional<qint64>& was = placed_[std::size_t(g)];
        if (was == cell) return;
        if (was) {
            std::vector<int>& members = cells_[*was];
            members.erase(std::find(members.begin(), members.end(), g));
        }
        if (cell) cells_[*cell].push_back(g);
        was = cell;
    }

private:
    static qint64 key(qint64 row, qint64 column) {
        return row * kColumns + (((column % kColumns) + kColumns) % kColumns);
    }

    std::unordered_map<qint64, std::vector<int>> cells_;
    std::vector<std::optional<qint64>> placed_;
};

}  // namespace

std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> ListAvatarBreadcrumb::groupByDistance(
    const std::vector<AvatarBreadcrumb>& breadcrumbs) {
    std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> groups;
    // Each group's sums in the order its members joined, so its mean is the one
    // getLatLon gives to the last bit.
    struct Sums {
        double lat = 0;
        double lon = 0;
    };
    std::vector<Sums> sums;
    std::vector<MapLatLng> means;
    GroupGrid grid;
    const int count = int(breadcrumbs.size());
    for (int i = 0; i < count; ++i) {
        const AvatarBreadcrumb& b = breadcrumbs[std::size_t(i)];
        int nearest = -1;
        double nearestDistance = 0;
        const auto consider = [&](int g) {
            const double d = b.distanceTo(breadcrumbPoint(means[std::size_t(g)]));
            // The earlier group on a tie, whatever order the grid gives them in.
            if (d <= kBreadcrumbGroupMetres && (nearest < 0 || d < nearestDistance || (d == nearestDistance && g < nearest))) {
                nearest = g;
                nearestDistance = d;
            }
        };
        if (const auto candidates = grid.near(b.lat, b.lon)) {
            for (const int g : *candidates) consider(g);
        } else {
            for (int g = 0; g < int(groups.size()); ++g) consider(g);
        }
        int g = nearest;
        if (g < 0) {
            g = int(groups.size());
            groups.emplace_back(QList<int>{count - i}, std::vector<AvatarBreadcrumb>{b});
            sums.push_back({});
            means.emplace_back();
        } else {
            groups[std::size_t(g)].first.append(count - i);
            groups[std::size_t(g)].second.push_back(b);
        }
        Sums& sum = sums[std::size_t(g)];
        sum.lat += b.lat;
        sum.lon += b.lon;
        const auto members = double(groups[std::size_t(g)].second.size());
        means[std::size_t(g)] = MapLatLng::clampedAndWrapped(sum.lat / members, sum.lon / members);
        grid.place(g, means[std::size_t(g)]);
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
