#pragma once

#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_dependencies.h"
#include "app/widget/map/bitmap_marker_builder.h"
#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QTimer;

// The card of where one child is now: the newest breadcrumb on a map with the child's
// marker and, beside it, the device that recorded it, the address, when it was last
// confirmed (amber once older than two minutes) and a link to the history. The map, the
// marker and the link open the history popup. Live; every 30 s the marker is drawn again.
class AvatarMapView : public QWidget {
    Q_OBJECT
public:
    using Dependencies = LocationDependencies;

    static constexpr int kRefreshMs = 30'000;
    static constexpr double kZoom = 16;

    using MapState = LocationMapState;

    AvatarMapView(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~AvatarMapView() override;

    // Draws the marker and the last-update row again (the 30 s timer calls it).
    void refreshMarker();

    MapState mapState() const { return mapArea_.state(); }
    const DesktopMapMarkers& desktopMarkers() const { return *desktopMarkers_; }
    // The web edition's marker, drawn as a picture.
    const GoogleMapMarkers& webMarkers() const { return webMarkers_; }
    DesktopGoogleMapView* map() const { return mapArea_.map(); }
    GoogleMapView* webMap() const { return mapArea_.webMap(); }
    BitmapMarkerBuilder* markerBuilder() const { return markerBuilder_; }
    // Whether the newest breadcrumb shown counts as recent now.
    bool isRecent() const;

private:
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void onLocation(const AvatarLocationService::LastBreadcrumb& result);
    // Forgets the marker: another child, or none to show.
    void clearMarkers();
    void refresh();
    void refreshMap();
    void refreshInfo();
    void openHistory(bool expanded);

    Dependencies dependencies_;
    QString avatarId_;
    SubscriptionBag subscriptions_;
    std::optional<platform::Subscription> locationSubscription_;
    std::optional<platform::Subscription> heartbeatSubscription_;
    std::optional<Avatar> avatar_;
    std::vector<Device> devices_;
    // None: not known yet; a none inside: the child has no breadcrumb.
    std::optional<std::optional<AvatarBreadcrumb>> lastLocation_;
    std::optional<std::optional<AppHeartbeatMetric>> lastHeartbeat_;
    std::shared_ptr<DesktopMapMarkers> desktopMarkers_ = std::make_shared<DesktopMapMarkers>();
    bool isBuildingMarker_ = false;
    BitmapMarkerBuilder* markerBuilder_ = nullptr;  // the web edition's
    GoogleMapMarkers webMarkers_;
    // Counts what the marker shows (child, position or none); a picture drawn for an
    // earlier count is dropped.
    quint64 markerGeneration_ = 0;
    QTimer* refreshTimer_ = nullptr;
    LocationMapArea mapArea_;
    QFrame* infoArea_ = nullptr;
    QPointer<QWidget> info_;
    QString infoShown_;
};
