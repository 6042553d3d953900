#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/heartbeat/app_heartbeat_metric.h"
#include "app/services/avatar_location_service.h"
#include "app/widget/live_source.h"
#include "app/widget/map/tile_source.h"
#include "app/widget/map/widget_marker_renderer.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// What the location screens (the family map, the child's location card and the
// history popup) use, filled by their routes. A query that returns none had no
// account to ask; each query lives until its handle goes.
struct LocationDependencies {
    using OnBreadcrumbs = std::function<void(const AvatarLocationService::Breadcrumbs&)>;
    using OnLastBreadcrumb = std::function<void(const AvatarLocationService::LastBreadcrumb&)>;
    using OnHeartbeat = std::function<void(const std::optional<AppHeartbeatMetric>&)>;

    LiveSource<std::vector<Avatar>> avatars;
    LiveSource<std::vector<Device>> devices;
    // The child's breadcrumbs last recorded since `since`, newest first, live.
    std::function<std::optional<platform::Subscription>(const QString& avatarId, platform::Timestamp since,
                                                        OnBreadcrumbs)>
        breadcrumbs;
    // The child's newest breadcrumb, or none, live.
    std::function<std::optional<platform::Subscription>(const QString& avatarId, OnLastBreadcrumb)> lastBreadcrumb;
    // The child's newest heartbeat, or none, live.
    std::function<std::optional<platform::Subscription>(const QString& avatarId, OnHeartbeat)> lastHeartbeat;
    // The address of a position in the selected language, or none; never fails.
    std::function<QCoro::Task<std::optional<QString>>(double latitude, double longitude)> reverseGeocode;
    std::function<platform::Timestamp()> now;  // the corrected clock
    std::function<QDateTime()> dateTimeNow;    // the same in the app time zone
    TileSource tiles;
    // The App's one marker renderer in the web edition, whose maps show markers as
    // pictures drawn by it; none on the desktop, whose tile map draws the marker widgets.
    WidgetMarkerRenderer* markerRenderer = nullptr;
    // Shows the child's history in a popup, on its list of stays when `expanded`.
    std::function<void(QWidget* from, const QString& avatarId, bool expanded)> openHistory;
    // Shows the whole family's map in a sheet.
    std::function<void(QWidget* from)> openFullFamilyMap;
};
