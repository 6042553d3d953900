/*
 * Turns a track's breadcrumbs, handed over newest first, into shapes for a map and text for a
 * screen. Places come from grouping the stays by distance. Path lines come from a separate walk
 * that goes oldest first, cuts the positions into runs and smooths each run on its own, so no
 * curve bridges a break.
 */
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/duration_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/heartbeat/list_avatar_breadcrumb.h"
#include "app/widget/map/map_geometry.h"
#include "app/widget/theme/location_colors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

std::vector<LocationHistoryTrack::PlaceGroup> LocationHistoryTrack::placeGroups(
    const std::vector<AvatarBreadcrumb>& staysNewestFirst) {
    std::vector<PlaceGroup> groups;
    for (auto& grouped : ListAvatarBreadcrumb::groupByDistance(staysNewestFirst)) {
        PlaceGroup group;
        // Needs the stays, so it must come before they are moved into the group two lines below.
        group.centre = ListAvatarBreadcrumb::getLatLon(grouped.second);
        group.numbers = std::move(grouped.first);
        group.stays = std::move(grouped.second);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<std::vector<MapLatLng>> LocationHistoryTrack::pathRuns(const std::vector<AvatarBreadcrumb>& newestFirst) {
    std::vector<std::vector<MapLatLng>> runs;
    std::vector<MapLatLng> collected;
    // Closes the current run. A lone position is not stored, and clear() drops it; after a move,
    // clear() makes the vector safely reusable.
    const auto flush = [&] {
        if (collected.size() > 1) runs.push_back(std::move(collected));
        collected.clear();
    };
    const AvatarBreadcrumb* previous = nullptr;
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        const AvatarBreadcrumb& breadcrumb = *it;
        // The gap runs from the end of the older breadcrumb to the start of the newer, so a long
        // stay does not break the line. After a stay of 10:00 to 10:40, a start at 10:42:00
        // (120000 ms) continues the run and 10:42:01 begins a new one.
        if (previous &&
            (breadcrumb.deviceId != previous->deviceId ||
             breadcrumb.startAt.millisecondsSinceEpoch() - previous->lastRecordedAt.millisecondsSinceEpoch() >
                 kPathGapMs))
            flush();
        collected.push_back({breadcrumb.lat, breadcrumb.lon});
        previous = &breadcrumb;
    }
    // The last run has no later breadcrumb to close it.
    flush();
    return runs;
}

DesktopMapPolylines LocationHistoryTrack::desktopPaths(const std::vector<AvatarBreadcrumb>& newestFirst) {
    DesktopMapPolylines lines;
    int n = 0;
    for (const std::vector<MapLatLng>& run : pathRuns(newestFirst)) {
        DesktopMapPolyline line;
        line.id = u"seg_"_s + QString::number(n++);
        line.points = PolylineSmoother::catmullRom(run);
        line.color = KitColors::kMapPath;
        line.width = 4;
        lines.emplace(line.id, std::move(line));
    }
    return lines;
}

bool LocationHistoryTrack::isRecent(const AvatarBreadcrumb& breadcrumb, const platform::Timestamp& now) {
    return TimestampExtensions::isRecent(breadcrumb.lastRecordedAt, now, kRecentSeconds);
}

QString LocationHistoryTrack::formatVisitTimeRange(const AvatarBreadcrumb& breadcrumb) {
    const auto timing = breadcrumb.getTiming();
    const QDateTime& start = timing.first;
    const QDateTime& last = timing.second;
    if (!start.isValid() || !last.isValid()) return u"—"_s;
    // Compares the formatted dates, so a stay across midnight shows a date on both ends.
    const bool sameDay = TZDateTimeExtensions::toFriendlyDate(start) == TZDateTimeExtensions::toFriendlyDate(last);
    const auto at = [sameDay](const QDateTime& t) {
        return sameDay ? TZDateTimeExtensions::toFriendlyTime(t)
                       : TZDateTimeExtensions::toFriendlyDate(t) + u' ' + TZDateTimeExtensions::toFriendlyTime(t);
    };
    const QString range = at(start) + u" — "_s + at(last);
    const QString duration = DurationExtensions::toFriendlyFormat(timing.third);
    if (duration == u"-"_s) return range;
    return range + u" ("_s + duration + u')';
}

QString LocationHistoryTrack::positionText(double latitude, double longitude) {
    return QString::number(latitude, 'f', 4) + u", "_s + QString::number(longitude, 'f', 4);
}
