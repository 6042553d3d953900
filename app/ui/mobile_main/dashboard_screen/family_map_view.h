#pragma once

#include "app/ui/mobile_main/dashboard_screen/avatar_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_dependencies.h"
#include "app/widget/map/bitmap_marker_builder.h"
#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/subscription_bag.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QVBoxLayout;

// Where every member of the family was last seen: one marker per member at their
// newest breadcrumb, the picture alone while fresh, faded with the time once older
// than two minutes. COMPACT is the home page's card (a tap opens the full map in a
// sheet); FULL is that sheet, with the members whose position is unknown under the
// map. A marker opens the member's history. Live; every 30 s the markers are drawn
// again from what was received, so their freshness follows the clock.
class FamilyMapView : public QWidget {
    Q_OBJECT
public:
    using Dependencies = LocationDependencies;

    static constexpr int kRefreshMs = 30'000;
    static constexpr int kCompactMapHeight = 192;
    static constexpr int kMaxPicturesWithoutLocation = 20;
    static constexpr int kPictureStep = 18;
    static constexpr int kPictureSize = 32;
    static constexpr double kInitialLatitude = -37.814;
    static constexpr double kInitialLongitude = 144.963;

    using MapState = LocationMapState;

    FamilyMapView(Dependencies dependencies, FamilyMapViewType type, QWidget* parent = nullptr);
    ~FamilyMapView() override;

    // Draws every marker again from the breadcrumbs received (the 30 s timer calls it).
    void refreshMarkers();
    // Takes a new member list (the live list calls it).
    void setListOfAvatars(const std::vector<Avatar>& avatars);

    FamilyMapViewType type() const { return type_; }
    MapState mapState() const { return mapArea_.state(); }
    const DesktopMapMarkers& desktopMarkers() const { return *desktopMarkers_; }
    // The web edition's markers, drawn as pictures.
    const GoogleMapMarkers& webMarkers() const { return webMarkers_; }
    DesktopGoogleMapView* map() const { return mapArea_.map(); }
    GoogleMapView* webMap() const { return mapArea_.webMap(); }
    BitmapMarkerBuilder* markerBuilder() const { return markerBuilder_; }
    // The members without a marker, in list order.
    std::vector<Avatar> avatarsWithoutLocation() const;
    // How many breadcrumb queries were started.
    int queriesStarted() const { return queriesStarted_; }

private:
    void onBreadcrumb(const Avatar& avatar, const std::optional<AvatarBreadcrumb>& breadcrumb);
    // True when the member's marker was put in or changed its look.
    bool buildMarkerForAvatar(const Avatar& avatar, const std::optional<AvatarBreadcrumb>& breadcrumb);
    // The web edition: the member's marker drawn as a picture, installed when drawn.
    void buildWebMarker(const Avatar& avatar, const DesktopMapMarker& marker);
    bool hasMarker(const QString& avatarId) const;
    void refresh();
    void refreshMap();
    void refreshMembersRow();
    QWidget* buildMembersRow(QWidget* parent);

    Dependencies dependencies_;
    FamilyMapViewType type_;
    SubscriptionBag subscriptions_;
    std::vector<platform::Subscription> breadcrumbSubscriptions_;
    std::optional<std::vector<Avatar>> avatars_;
    std::map<QString, std::optional<AvatarBreadcrumb>> lastBreadcrumbs_;
    std::shared_ptr<DesktopMapMarkers> desktopMarkers_ = std::make_shared<DesktopMapMarkers>();
    QSet<QString> markersInProgress_;
    BitmapMarkerBuilder* markerBuilder_ = nullptr;  // the web edition's
    GoogleMapMarkers webMarkers_;
    std::map<QString, QString> webLooks_;  // the look each web marker was drawn with
    int queriesStarted_ = 0;
    QTimer* refreshTimer_ = nullptr;
    LocationMapArea mapArea_;
    QVBoxLayout* membersHost_ = nullptr;
    QPointer<QWidget> membersRow_;
    QString membersShown_;
};
