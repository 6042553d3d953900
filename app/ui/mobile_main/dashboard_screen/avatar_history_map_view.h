#pragma once

#include "app/model/heartbeat/breadcrumb_device_group.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_dependencies.h"
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "app/widget/map/bitmap_marker_builder.h"
#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/subscription_bag.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class LocationStaysModel;
class QFrame;
class QLabel;
class QListView;
class QTimer;
class QVBoxLayout;
class SwappingExpandablePanel;

// The popup of one child's last hours: the track of one device on the map (the
// current place, the numbered stays and the path), a choice of track and of window
// (1 to 48 hours, 12 at opening), and under the map the current stay's summary or the
// list of stays. Live: new breadcrumbs redraw it; every 30 s the markers are drawn
// again so the current place's freshness follows the clock. It never writes.
class AvatarHistoryMapView : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    using Dependencies = LocationDependencies;

    static constexpr int kMapHeight = 330;
    static constexpr int kRefreshMs = 30'000;
    static constexpr int kFixedAroundList = 430;
    static constexpr int kMinListHeight = 120;

    using MapState = LocationMapState;

    AvatarHistoryMapView(Dependencies dependencies, QString avatarId, bool isExpanded, QWidget* parent = nullptr);
    ~AvatarHistoryMapView() override;

    // Draws markers and paths again from what was received (the 30 s timer calls it).
    void refreshMarkers();
    // Chooses a window or a track as the selectors do.
    void selectRange(LocationRange range);
    void selectTrack(int index);

    MapState mapState() const { return mapArea_.state(); }
    LocationRange range() const { return range_; }
    const std::optional<std::vector<BreadcrumbDeviceGroup>>& deviceGroups() const { return deviceGroups_; }
    const std::optional<BreadcrumbDeviceGroup>& selectedGroup() const { return selectedGroup_; }
    const DesktopMapMarkers& desktopMarkers() const { return *desktopMarkers_; }
    const DesktopMapPolylines& desktopPolylines() const { return *desktopPolylines_; }
    DesktopGoogleMapView* map() const { return mapArea_.map(); }
    // The web edition's map and markers, drawn as pictures.
    GoogleMapView* webMap() const { return mapArea_.webMap(); }
    const GoogleMapMarkers& webMarkers() const { return webMarkers_; }
    BitmapMarkerBuilder* markerBuilder() const { return markerBuilder_; }
    LocationStaysModel* staysModel() const { return staysModel_; }
    QListView* staysList() const { return staysList_; }
    // How many breadcrumb queries were started.
    int queriesStarted() const { return queriesStarted_; }
    // The label of a track as the track selector shows it.
    QString trackLabel(int index) const;
    // The most the list of stays may take: max(120, A − 430), A the body's room.
    int listMaxHeight() const;

private:
    static QWidget* makeBody();
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void subscribeToBreadcrumbs();
    void onBreadcrumbs(const AvatarLocationService::Breadcrumbs& result);
    void rebuildMarkers();
    // Forgets markers and paths: another window or child, or nothing to show.
    void clearMarkers();
    void showTooltip(const QString& markerId, const LocationHistoryTrack::PlaceGroup& group);
    void refresh();
    void refreshMap();
    QMargins selectorInsets() const;
    void refreshSelectors();
    void refreshPanel();
    void updateStayRows();
    QWidget* buildSummary(QWidget* parent);

    Dependencies dependencies_;
    QString avatarId_;
    bool isExpanded_;
    SubscriptionBag subscriptions_;
    std::optional<platform::Subscription> breadcrumbSubscription_;
    std::optional<Avatar> avatar_;
    std::vector<Device> devices_;
    std::optional<std::vector<BreadcrumbDeviceGroup>> deviceGroups_;
    std::optional<BreadcrumbDeviceGroup> selectedGroup_;
    LocationRange range_ = LocationRange::HOURS_12;
    bool isBuildingMarkers_ = false;
    BitmapMarkerBuilder* markerBuilder_ = nullptr;  // the web edition's
    GoogleMapMarkers webMarkers_;
    // Counts the lists and tracks shown; pictures drawn for an earlier count are dropped.
    quint64 markerGeneration_ = 0;
    int queriesStarted_ = 0;
    std::shared_ptr<DesktopMapMarkers> desktopMarkers_ = std::make_shared<DesktopMapMarkers>();
    std::shared_ptr<DesktopMapPolylines> desktopPolylines_ = std::make_shared<DesktopMapPolylines>();
    QHash<QString, QString> addresses_;  // a position as text → its address, or the text itself
    QSet<QString> addressesAsked_;
    QTimer* refreshTimer_ = nullptr;
    QString shownTitle_;
    QString selectorsShown_;
    bool panelExpandable_ = false;
    bool panelShown_ = false;
    QWidget* body_ = nullptr;
    QWidget* mapFrame_ = nullptr;
    LocationMapArea mapArea_;
    QPointer<QWidget> selectors_;
    QPointer<QFrame> tooltip_;
    QFrame* panelBox_ = nullptr;
    QPointer<SwappingExpandablePanel> panel_;
    QPointer<QWidget> summaryHost_;
    QPointer<QWidget> summary_;
    QPointer<QWidget> stays_;
    QPointer<QListView> staysList_;
    LocationStaysModel* staysModel_ = nullptr;
};
