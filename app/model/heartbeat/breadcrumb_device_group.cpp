#include "app/model/heartbeat/breadcrumb_device_group.h"

#include "app/model/heartbeat/list_avatar_breadcrumb.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Qt::StringLiterals;

std::vector<AvatarBreadcrumb> BreadcrumbDeviceGroup::displayBreadcrumbs() const {
    std::vector<AvatarBreadcrumb> shown;
    for (std::size_t i = 0; i < breadcrumbs.size(); ++i) {
        const AvatarBreadcrumb& b = breadcrumbs[i];
        // Whole minutes, truncated toward zero as a duration's minutes are.
        const qint64 minutes =
            (b.lastRecordedAt.millisecondsSinceEpoch() - b.startAt.millisecondsSinceEpoch()) / 60'000;
        if (i == 0 || minutes > 2) shown.push_back(b);
    }
    return shown;
}

namespace {

void sortNewestFirst(std::vector<AvatarBreadcrumb>& track) {
    std::stable_sort(track.begin(), track.end(),
                     [](const AvatarBreadcrumb& a, const AvatarBreadcrumb& b) { return a.compareByTimeTo(b) < 0; });
}

struct DeviceTrackScore {
    double pathLength = 0;
    std::size_t points = 0;
    qint64 newestMs = 0;
};

DeviceTrackScore scoreDeviceTrack(const std::vector<AvatarBreadcrumb>& newestFirst) {
    DeviceTrackScore score;
    score.points = newestFirst.size();
    if (!newestFirst.empty()) score.newestMs = newestFirst.front().lastRecordedAt.millisecondsSinceEpoch();
    for (std::size_t i = 0; i + 1 < newestFirst.size(); ++i)
        score.pathLength += newestFirst[i].distanceTo(newestFirst[i + 1].latLng());
    return score;
}

bool scoresHigher(const DeviceTrackScore& a, const DeviceTrackScore& b) {
    if (a.pathLength != b.pathLength) return a.pathLength > b.pathLength;
    if (a.points != b.points) return a.points > b.points;
    return a.newestMs > b.newestMs;
}

// The main track as blocks of neighbouring breadcrumbs, and groups of blocks, each with
// a circle around its positions and its time span. A candidate joins only when it can
// merge with every member; a block or group whose circle and span already guarantee
// that for all its members is passed in one step, so a candidate that joins costs a
// few distances per group rather than one per member. The outcome is exactly that of
// testing every member.
class MainTrackBlocks {
public:
    explicit MainTrackBlocks(const std::vector<AvatarBreadcrumb>& track) {
        for (const AvatarBreadcrumb& b : track) add(b);
    }

    void add(const AvatarBreadcrumb& b) {
        const auto point = b.latLng();
        if (blocks_.empty() || blocks_.back().members.size() >= kBlockSize) {
            if (groups_.empty() || groups_.back().blocks >= kGroupSize)
                groups_.push_back({Bound(point), blocks_.size(), 0});
            blocks_.push_back({Bound(point), {}});
            groups_.back().blocks += 1;
        }
        blocks_.back().bound.take(b, point);
        groups_.back().bound.take(b, point);
        blocks_.back().members.push_back(b);
        blocks_.back().units.push_back(unitVector(point));
    }

    bool acceptsAll(const AvatarBreadcrumb& candidate) const {
        const Unit unit = unitVector({candidate.lat, candidate.lon});
        // First what shares time with the candidate: an overlap refuses it without a
        // single distance. Then the rest, passed whole by its bounds where they suffice.
        for (const Group& group : groups_) {
            if (group.bound.separatedFrom(candidate)) continue;
            for (std::size_t i = group.first; i < group.first + group.blocks; ++i)
                if (!blocks_[i].bound.separatedFrom(candidate) && !membersAccept(blocks_[i], candidate, unit))
                    return false;
        }
        const bool metric = std::abs(candidate.lat) <= 90;  // outside, the distance is no metric
        for (const Group& group : groups_) {
            if (metric && group.bound.surelyMerges(candidate)) continue;
            for (std::size_t i = group.first; i < group.first + group.blocks; ++i) {
                const Block& block = blocks_[i];
                if (!block.bound.separatedFrom(candidate)) continue;  // tested member by member above
                if (metric && block.bound.surelyMerges(candidate)) continue;
                if (!membersAccept(block, candidate, unit)) return false;
            }
        }
        return true;
    }

private:
    static constexpr std::size_t kBlockSize = 48;
    static constexpr std::size_t kGroupSize = 32;
    static constexpr double kEarthRadius = 6'371'000;  // the distance's 12,742,000 halved

    using Unit = std::array<double, 3>;
    static Unit unitVector(const std::pair<double, double>& point) {
        constexpr double toRadians = std::numbers::pi / 180;
        const double lat = point.first * toRadians;
        const double lon = point.second * toRadians;
        return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    }

    struct Bound {
        explicit Bound(std::pair<double, double> centre) : centre(centre) {}
        std::pair<double, double> centre;
        double radius = 0;
        qint64 maxLastMs = std::numeric_limits<qint64>::min();
        qint64 minStartMs = std::numeric_limits<qint64>::max();

        void take(const AvatarBreadcrumb& b, const std::pair<double, double>& point) {
            radius = std::max(radius, haversine(centre, point));
            maxLastMs = std::max(maxLastMs, b.lastRecordedAt.millisecondsSinceEpoch());
            minStartMs = std::min(minStartMs, b.startAt.millisecondsSinceEpoch());
        }

        // Every member lies on one side of the candidate in time: none overlaps it.
        bool separatedFrom(const AvatarBreadcrumb& c) const {
            return maxLastMs <= c.startAt.millisecondsSinceEpoch() ||
                   minStartMs >= c.lastRecordedAt.millisecondsSinceEpoch();
        }

        // True only when every member certainly merges: all on one side in time (so
        // each gap is at least the smallest), and the farthest within the smallest
        // gap's allowance, with room to spare for rounding.
        bool surelyMerges(const AvatarBreadcrumb& c) const {
            qint64 minGapMs = -1;
            if (maxLastMs <= c.startAt.millisecondsSinceEpoch())
                minGapMs = c.startAt.millisecondsSinceEpoch() - maxLastMs;
            else if (minStartMs >= c.lastRecordedAt.millisecondsSinceEpoch())
                minGapMs = minStartMs - c.lastRecordedAt.millisecondsSinceEpoch();
            if (minGapMs < 0) return false;
            const double allowance = 30.0 * double(std::max<qint64>(1, minGapMs / 1000));
            const double farthest = c.distanceTo(centre) + radius;
            return farthest <= allowance * (1 - 1e-9) - 1e-3;
        }
    };

    struct Block {
        Bound bound;
        std::vector<AvatarBreadcrumb> members;
        std::vector<Unit> units;  // each member's point on the unit sphere
    };

    struct Group {
        Bound bound;
        std::size_t first = 0;
        std::size_t blocks = 0;
    };

    static double haversine(const std::pair<double, double>& from, const std::pair<double, double>& to) {
        AvatarBreadcrumb probe;
        probe.lat = from.first;
        probe.lon = from.second;
        return probe.distanceTo(to);
    }

    // Each member by the rule itself, but the distance first bounded by the straight
    // line through the Earth (no trigonometry): the arc is at least that chord and at
    // most a known multiple of it, so only a member near the limit needs the exact
    // distance. The outcome is that of the rule for every member.
    static bool membersAccept(const Block& block, const AvatarBreadcrumb& candidate, const Unit& unit) {
        const bool metric = std::abs(candidate.lat) <= 90 && std::isfinite(candidate.lon);
        for (std::size_t i = 0; i < block.members.size(); ++i) {
            const AvatarBreadcrumb& m = block.members[i];
            const auto gap = candidate.timeGapTo(m);
            if (!gap) return false;
            if (metric) {
                const double allowance = 30.0 * double(std::max<qint64>(1, gap->count() / 1000));
                const Unit& v = block.units[i];
                const double chord =
                    std::sqrt((unit[0] - v[0]) * (unit[0] - v[0]) + (unit[1] - v[1]) * (unit[1] - v[1]) +
                              (unit[2] - v[2]) * (unit[2] - v[2]));
                if (std::isfinite(chord)) {
                    // arc / chord grows with the angle: at most 1.0472 (π/3) up to a chord
                    // of 1, at most π/2 beyond.
                    const double factor = chord <= 1 ? 1.0472 : 1.5708;
                    if (kEarthRadius * chord * factor <= allowance * (1 - 1e-9) - 1e-3) continue;
                    if (kEarthRadius * chord >= allowance * (1 + 1e-9) + 1e-3) return false;
                }
            }
            if (!candidate.canMergeWith(m)) return false;
        }
        return true;
    }

    std::vector<Block> blocks_;
    std::vector<Group> groups_;
};

}  // namespace

std::vector<BreadcrumbDeviceGroup> splitBreadcrumbsByDevice(const std::vector<AvatarBreadcrumb>& breadcrumbs) {
    if (breadcrumbs.empty()) return {};
    // Devices in the order they first occur.
    QHash<QString, std::size_t> deviceIndex;
    std::vector<QString> deviceIds;
    std::vector<std::vector<AvatarBreadcrumb>> tracks;
    for (const AvatarBreadcrumb& b : breadcrumbs) {
        auto found = deviceIndex.constFind(b.deviceId);
        if (found == deviceIndex.constEnd()) {
            found = deviceIndex.insert(b.deviceId, deviceIds.size());
            deviceIds.push_back(b.deviceId);
            tracks.emplace_back();
        }
        tracks[*found].push_back(b);
    }
    std::vector<QString> keptIds;
    std::vector<std::vector<AvatarBreadcrumb>> kept;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        sortNewestFirst(tracks[i]);
        std::reverse(tracks[i].begin(), tracks[i].end());
        auto cleaned = ListAvatarBreadcrumb::reapplyMovementThreshold(tracks[i]);
        if (cleaned.empty()) continue;
        sortNewestFirst(cleaned);
        keptIds.push_back(deviceIds[i]);
        kept.push_back(std::move(cleaned));
    }
    if (kept.empty()) return {};
    if (kept.size() == 1) return {BreadcrumbDeviceGroup(keptIds.front(), kept.front())};

    std::size_t mainIndex = 0;
    DeviceTrackScore best = scoreDeviceTrack(kept.front());
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const DeviceTrackScore score = scoreDeviceTrack(kept[i]);
        if (scoresHigher(score, best)) {
            best = score;
            mainIndex = i;
        }
    }

    std::vector<AvatarBreadcrumb> mainTrack = kept[mainIndex];
    MainTrackBlocks blocks(mainTrack);
    std::vector<BreadcrumbDeviceGroup> others;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i == mainIndex) continue;
        std::vector<AvatarBreadcrumb> own;
        for (const AvatarBreadcrumb& b : kept[i]) {
            if (blocks.acceptsAll(b)) {
                blocks.add(b);
                mainTrack.push_back(b);
            } else {
                own.push_back(b);
            }
        }
        if (!own.empty()) others.emplace_back(keptIds[i], std::move(own));
    }
    sortNewestFirst(mainTrack);
    std::vector<BreadcrumbDeviceGroup> groups;
    groups.reserve(others.size() + 1);
    groups.emplace_back(keptIds[mainIndex], std::move(mainTrack));
    for (auto& group : others) groups.push_back(std::move(group));
    return groups;
}

int LocationRanges::value(LocationRange range) {
    switch (range) {
    case LocationRange::HOUR_1: return 1;
    case LocationRange::HOURS_3: return 3;
    case LocationRange::HOURS_6: return 6;
    case LocationRange::HOURS_12: return 12;
    case LocationRange::HOURS_24: return 24;
    case LocationRange::HOURS_48: return 48;
    }
    return 1;
}

QString LocationRanges::title(LocationRange range) {
    const LocKey unit(u"data_time_extensions"_s, range == LocationRange::HOUR_1 ? u"hour"_s : u"hours"_s);
    return QString::number(value(range)) + u' ' + unit.text();
}
