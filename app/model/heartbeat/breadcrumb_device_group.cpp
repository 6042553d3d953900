#include "app/model/heartbeat/breadcrumb_device_group.h"

#include "app/model/heartbeat/list_avatar_breadcrumb.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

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

// The main track as blocks of neighbouring breadcrumbs, each with a circle around its
// positions and its time span. A candidate joins only when it can merge with every
// member; a block whose circle and span already guarantee that for all its members is
// passed in one step, so a candidate that joins costs one distance per block rather
// than one per member. The outcome is exactly that of testing every member.
class MainTrackBlocks {
public:
    explicit MainTrackBlocks(const std::vector<AvatarBreadcrumb>& track) {
        for (const AvatarBreadcrumb& b : track) add(b);
    }

    void add(const AvatarBreadcrumb& b) {
        if (blocks_.empty() || blocks_.back().members.size() >= kBlockSize) {
            Block block;
            block.centre = b.latLng();
            blocks_.push_back(block);
        }
        Block& block = blocks_.back();
        const auto point = b.latLng();
        block.radius = std::max(block.radius, haversine(block.centre, point));
        block.maxLastMs = std::max(block.maxLastMs, b.lastRecordedAt.millisecondsSinceEpoch());
        block.minStartMs = std::min(block.minStartMs, b.startAt.millisecondsSinceEpoch());
        block.members.push_back(b);
    }

    bool acceptsAll(const AvatarBreadcrumb& candidate) const {
        // First the blocks that share time with the candidate: an overlap refuses it
        // without a single distance. Then the rest, each passed whole by its bounds
        // where they suffice.
        for (const Block& block : blocks_)
            if (!separatedInTime(block, candidate) && !membersAccept(block, candidate)) return false;
        const bool metric = std::abs(candidate.lat) <= 90;  // outside, the distance is no metric
        for (const Block& block : blocks_) {
            if (!separatedInTime(block, candidate)) continue;
            if (metric && blockSurelyMerges(block, candidate)) continue;
            if (!membersAccept(block, candidate)) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kBlockSize = 48;

    struct Block {
        std::pair<double, double> centre;
        double radius = 0;
        qint64 maxLastMs = std::numeric_limits<qint64>::min();
        qint64 minStartMs = std::numeric_limits<qint64>::max();
        std::vector<AvatarBreadcrumb> members;
    };

    static double haversine(const std::pair<double, double>& from, const std::pair<double, double>& to) {
        AvatarBreadcrumb probe;
        probe.lat = from.first;
        probe.lon = from.second;
        return probe.distanceTo(to);
    }

    static bool membersAccept(const Block& block, const AvatarBreadcrumb& candidate) {
        for (const AvatarBreadcrumb& m : block.members)
            if (!candidate.canMergeWith(m)) return false;
        return true;
    }

    // The whole block lies on one side of the candidate in time: none overlaps it.
    static bool separatedInTime(const Block& block, const AvatarBreadcrumb& c) {
        return block.maxLastMs <= c.startAt.millisecondsSinceEpoch() ||
               block.minStartMs >= c.lastRecordedAt.millisecondsSinceEpoch();
    }

    // True only when every member certainly merges: the whole block lies on one side of
    // the candidate in time (so none overlaps and each gap is at least the block's), and
    // the farthest member is within the smallest gap's allowance, with room to spare for
    // rounding. Otherwise the members are tested one by one.
    static bool blockSurelyMerges(const Block& block, const AvatarBreadcrumb& c) {
        qint64 minGapMs = -1;
        if (block.maxLastMs <= c.startAt.millisecondsSinceEpoch())
            minGapMs = c.startAt.millisecondsSinceEpoch() - block.maxLastMs;
        else if (block.minStartMs >= c.lastRecordedAt.millisecondsSinceEpoch())
            minGapMs = block.minStartMs - c.lastRecordedAt.millisecondsSinceEpoch();
        if (minGapMs < 0) return false;
        const double allowance = 30.0 * double(std::max<qint64>(1, minGapMs / 1000));
        const double farthest = c.distanceTo(block.centre) + block.radius;
        return farthest <= allowance * (1 - 1e-9) - 1e-3;
    }

    std::vector<Block> blocks_;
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
