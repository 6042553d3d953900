#pragma once

#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/model/heartbeat/map_lat_lng.h"
#include "app/widget/map/desktop_google_map_view.h"

#include <QList>
#include <QString>

#include <vector>

// What the history map draws of one device track: the places (the current one first,
// its stays numbered from the oldest), the path lines between positions, and the
// texts that say when and where a stay was. Pure: no clock, no services.
namespace LocationHistoryTrack {

// Two positions more than this far apart in time start a new path line.
inline constexpr qint64 kPathGapMs = 120'000;
// A position is recent while it lies less than this from now, either way.
inline constexpr qint64 kRecentSeconds = 120;

struct PlaceGroup {
    QList<int> numbers;                   // the stays' numbers, N for the newest … 1
    std::vector<AvatarBreadcrumb> stays;  // in the stays list's order (newest first)
    MapLatLng centre;                     // the mean of its stays' positions
};

// The stays (newest first) grouped by place within 100 m; the first group holds the
// newest stay first and is the current place. None for no stays.
std::vector<PlaceGroup> placeGroups(const std::vector<AvatarBreadcrumb>& staysNewestFirst);

// The runs of positions (oldest first) that make path lines: a new run on a change of
// device or a gap of more than kPathGapMs; a run of one position draws nothing and is
// left out.
std::vector<std::vector<MapLatLng>> pathRuns(const std::vector<AvatarBreadcrumb>& newestFirst);
// The smoothed lines of the tile map, "seg_0", "seg_1" … over the drawn lines only.
DesktopMapPolylines desktopPaths(const std::vector<AvatarBreadcrumb>& newestFirst);

// Whether the stay's last record lies less than kRecentSeconds from now, either way.
bool isRecent(const AvatarBreadcrumb& breadcrumb, const platform::Timestamp& now);
// "10:05 — 10:40 (35 minutes)", with dates when the two days differ; "—" without times;
// the range alone under a second.
QString formatVisitTimeRange(const AvatarBreadcrumb& breadcrumb);
// "52.5200, 13.4050": a position as text when there is no address.
QString positionText(double latitude, double longitude);

}  // namespace LocationHistoryTrack
