/*
 * Shows one child's last known position on a small map, with a card beside it giving device,
 * address and age. The avatar list starts the chain: once it holds the wanted child, the
 * breadcrumb and heartbeat subscriptions open. Each breadcrumb then rebuilds the marker, and the
 * finished marker redraws map and card. lastLocation_ is an optional inside an optional: outer
 * empty means no answer yet, inner empty means an answer without a position. With a marker
 * renderer the marker is a picture built asynchronously for the web map; without one the desktop
 * map gets it at once.
 */
#include "app/ui/mobile_main/dashboard_screen/avatar_map_view.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"
#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"family_map_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

}  // namespace

AvatarMapView::AvatarMapView(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_map_view"_s);
    setMinimumHeight(220);
    // Map and card share the width equally (stretch 1 each); while the card is hidden, the layout
    // gives the map the whole row.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QFrame* mapBox = LocationCardParts::framedBox(u"tid_avatar_map_area"_s, this);
    mapArea_ = LocationMapArea(mapBox);
    auto* grid = new QGridLayout(mapBox);
    grid->setContentsMargins(1, 1, 1, 1);
    row->addWidget(mapBox, 1);
    infoArea_ = LocationCardParts::framedBox(u"tid_avatar_map_info"_s, this);
    auto* infoColumn = new QVBoxLayout(infoArea_);
    infoColumn->setContentsMargins(16, 16, 16, 16);
    row->addWidget(infoArea_, 1);
    infoArea_->hide();

    // The presence of markerBuilder_ also decides which map refreshMap() shows and which marker
    // set is filled, so it must be settled before the first refresh().
    if (dependencies_.markerRenderer)
        markerBuilder_ =
            new BitmapMarkerBuilder(*dependencies_.markerRenderer, this, [this](const QString&) { refreshMarker(); });

    // Time alone can turn a recent position into an old one, so the marker is redrawn on a timer
    // even when no breadcrumb arrives.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &AvatarMapView::refreshMarker);
    refreshTimer_->start();

    // Puts the spinner up before subscribing; the map box, card and builder this call uses all
    // exist by now.
    refresh();
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            // A missing device list counts as empty, and the card is then made without a matching
            // device. Devices affect only the card, so the map is left alone.
            devices_ = devices.value_or(std::vector<Device>{});
            refreshInfo();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
}

// The callbacks capture this, so the subscriptions end here in the body, before the members those
// callbacks use are destroyed.
AvatarMapView::~AvatarMapView() {
    locationSubscription_.reset();
    heartbeatSubscription_.reset();
    subscriptions_.clear();
}

void AvatarMapView::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    // No list yet is not the same as a list without the child: it leaves everything as it is,
    // while the latter clears the view.
    if (!avatars) return;
    const auto found =
        std::find_if(avatars->begin(), avatars->end(), [this](const Avatar& avatar) { return avatar.id == avatarId_; });
    if (found == avatars->end()) {
        // The child left the family: back to the spinner, nothing followed.
        locationSubscription_.reset();
        heartbeatSubscription_.reset();
        avatar_.reset();
        lastLocation_.reset();
        lastHeartbeat_.reset();
        clearMarkers();
        refresh();
        return;
    }
    // True when the child is first found or comes back after leaving. A later list with the same
    // child, say with a new name, keeps the subscriptions and the position and only redraws.
    const bool changed = !avatar_ || avatar_->id != found->id;
    // Set before subscribing, because refreshMarker(), which onLocation() calls, gives up without
    // an avatar.
    avatar_ = *found;
    if (changed) {
        locationSubscription_.reset();
        heartbeatSubscription_.reset();
        lastLocation_.reset();
        lastHeartbeat_.reset();
        clearMarkers();
        if (dependencies_.lastBreadcrumb)
            locationSubscription_ = dependencies_.lastBreadcrumb(
                avatar_->id, [this](const AvatarLocationService::LastBreadcrumb& result) { onLocation(result); });
        if (dependencies_.lastHeartbeat)
            heartbeatSubscription_ = dependencies_.lastHeartbeat(
                avatar_->id,
                [this](const std::optional<AppHeartbeatMetric>& heartbeat) { lastHeartbeat_ = heartbeat; });
    }
    // refreshMarker() returns early while there is no position, so refresh() is still needed to
    // show the spinner.
    refreshMarker();
    refresh();
}

void AvatarMapView::onLocation(const AvatarLocationService::LastBreadcrumb& result) {
    // A failed query counts as no breadcrumb.
    lastLocation_ = result ? *result : std::nullopt;
    // Here the outer optional is always filled; an empty inner one leads refreshMap() to the "no
    // location" state instead of the spinner.
    if (!*lastLocation_) {
        clearMarkers();
        refresh();
        return;
    }
    // A picture being drawn of the position before is out of date.
    ++markerGeneration_;
    // No refresh() is needed after this, as refreshMarker() ends in one: at once on the desktop,
    // on the web when the picture is ready. Until then the web map keeps the earlier marker.
    refreshMarker();
}

// Without a clock nothing counts as recent, so the card falls back to the "last known" label.
bool AvatarMapView::isRecent() const {
    if (!lastLocation_ || !*lastLocation_ || !dependencies_.now) return false;
    return LocationHistoryTrack::isRecent(**lastLocation_, dependencies_.now());
}

void AvatarMapView::clearMarkers() {
    // Makes a picture still being drawn stale, so its callback cannot bring back a marker that was
    // just cleared.
    ++markerGeneration_;
    desktopMarkers_ = std::make_shared<DesktopMapMarkers>();
    webMarkers_.clear();
}

void AvatarMapView::refreshMarker() {
    // Safe to call at any moment, as the timer does: without a child or a position it changes
    // nothing.
    if (!avatar_ || !lastLocation_ || !*lastLocation_ || isBuildingMarker_) return;
    DesktopMapMarker marker = AvatarMarkerWidget::desktopMarker(FamilyMapViewType::COMPACT, *avatar_, **lastLocation_,
                                                                isRecent(), [this] { openHistory(false); });
    if (markerBuilder_) {
        // The anchor is a fraction of the picture's size: 0.5 and 1.0 put the middle of its bottom
        // edge on the position.
        BitmapMarkerSpec spec{.id = marker.id,
                              .position = {marker.latitude, marker.longitude},
                              .view = [child = marker.child] { return child(nullptr); },
                              .size = {marker.width, marker.height},
                              .anchor = {0.5, 1.0},
                              .images = BitmapMarkerBuilder::avatarPictures(avatar_, this),
                              .onTap = marker.onTap,
                              .tooltip = {},
                              .look = marker.look,
                          .accessibleName = marker.accessibleName};
        // One build at a time: a call while one runs is dropped.
        markerBuilder_->build(QString(), {std::move(spec)},
                              [this, generation = markerGeneration_](GoogleMapMarkers made) {
                                  // For example, a build starts at generation 4 and a breadcrumb
                                  // raises the count to 5; the build asked for then is dropped
                                  // because one is running. When the first ends, 4 differs from 5,
                                  // so this call starts the build for the new position.
                                  if (generation != markerGeneration_) {
                                      // Drawn for another child or a position gone since: drawn anew.
                                      refreshMarker();
                                      return;
                                  }
                                  webMarkers_ = std::move(made);
                                  refresh();
                              });
        return;
    }
    isBuildingMarker_ = true;
    // A new set replaces the old one instead of changing it, so whoever still shares the earlier
    // set sees it unchanged.
    auto markers = std::make_shared<DesktopMapMarkers>();
    markers->emplace(marker.id, std::move(marker));
    desktopMarkers_ = std::move(markers);
    isBuildingMarker_ = false;
    refresh();
}

void AvatarMapView::openHistory(bool expanded) {
    if (dependencies_.openHistory) dependencies_.openHistory(this, avatarId_, expanded);
}

void AvatarMapView::refresh() {
    refreshMap();
    refreshInfo();
}

void AvatarMapView::refreshMap() {
    // The order of the tests matters: the inner optional may be read only once the outer one is
    // known to be filled.
    LocationMapState state = LocationMapState::map;
    if (!avatar_ || !lastLocation_)
        state = LocationMapState::spinner;
    else if (!*lastLocation_)
        state = LocationMapState::noLocation;
    // The web map waits for the marker's picture, so the camera fits the marker at once.
    if (markerBuilder_ && state == LocationMapState::map && webMarkers_.empty()) state = LocationMapState::spinner;
    const QString description = loc(u"location_unavailable_map_description"_s);
    if (markerBuilder_) {
        // The function that makes the map dereferences lastLocation_ twice, which is valid only in
        // the map state.
        mapArea_.showWeb(
            state, QString(), description,
            [this](QWidget* parent) {
                const AvatarBreadcrumb& breadcrumb = **lastLocation_;
                auto* map = new GoogleMapView(dependencies_.tiles, {breadcrumb.lat, breadcrumb.lon}, webMarkers_,
                                              nullptr, [this] { openHistory(false); }, parent);
                map->setObjectName(u"tid_avatar_map"_s);
                map->surface().moveCamera({breadcrumb.lat, breadcrumb.lon}, kZoom);
                return map;
            },
            webMarkers_);
        return;
    }
    mapArea_.show(
        state, QString(), description,
        [this](QWidget* parent) {
            const AvatarBreadcrumb& breadcrumb = **lastLocation_;
            auto* map = new DesktopGoogleMapView(
                dependencies_.tiles, {breadcrumb.lat, breadcrumb.lon}, desktopMarkers_, nullptr,
                [this] { openHistory(false); }, parent);
            map->setObjectName(u"tid_avatar_map"_s);
            map->moveCamera({breadcrumb.lat, breadcrumb.lon}, kZoom);
            return map;
        },
        desktopMarkers_);
}

void AvatarMapView::refreshInfo() {
    const bool shown = avatar_ && lastLocation_ && *lastLocation_;
    infoArea_->setVisible(shown);
    if (!shown) {
        // info_ turns null by itself when its widget is deleted, and deleting null does nothing,
        // so repeated calls are harmless. Clearing infoShown_ makes the next position build the
        // card afresh.
        delete info_.data();
        infoShown_.clear();
        return;
    }
    const AvatarBreadcrumb& breadcrumb = **lastLocation_;
    const bool recent = isRecent();
    const auto device = LocationCardParts::deviceById(devices_, breadcrumb.deviceId);
    // Without a clock this is an invalid time: secsTo() then gives 0, so the age never forces a
    // rebuild, and the last-update row is left out below.
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
    const QDateTime last = TimestampExtensions::toDateTime(breadcrumb.lastRecordedAt);
    // Made again only when what it says changes, so the address is not looked up anew.
    const QString shownNow = QStringList{breadcrumb.id,
                                         QString::number(breadcrumb.lastRecordedAt.millisecondsSinceEpoch()),
                                         QString::number(breadcrumb.lat, 'g', 12),
                                         QString::number(breadcrumb.lon, 'g', 12),
                                         recent ? u"1"_s : u"0"_s,
                                         device ? device->name : QString(),
                                         device && LocationCardParts::isUntracked(*device) ? u"u"_s : QString(),
                                         QString::number(last.secsTo(now) / 60)}
                                 .join(u'|');
    // Age counts in whole minutes: 125 s and 179 s both give 2 and keep the card, while 180 s
    // gives 3 and rebuilds it. Anything new the card is to show must also go into this key, or it
    // will stay stale.
    if (info_ && shownNow == infoShown_) return;
    infoShown_ = shownNow;
    delete info_.data();
    auto* info = new QWidget(infoArea_);
    info->setObjectName(u"tid_avatar_map_info_content"_s);
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(LocationCardParts::deviceRow(device, info));

    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    auto* pin = new QLabel(MaterialIcons::glyph(LocationCardParts::kLocationOnGlyph), info);
    pin->setFont(MaterialIcons::font(18));
    locationRow->addWidget(pin, 0, Qt::AlignTop);
    // "Now" only for a recent position, as the history's summary says.
    const QString label = loc(recent ? u"now_label"_s : u"last_known_label"_s);
    // The label is captured by value because the text may be composed after this method has
    // returned. With the label "Now" and the place "Park" it reads "Now Park".
    locationRow->addWidget(
        new LocationAddressLabel(
            dependencies_.reverseGeocode, breadcrumb.lat, breadcrumb.lon,
            [label](const QString& place) { return QString(label + u" {}"_s).replace(u"{}"_s, place); }, info),
        1);
    column->addLayout(locationRow);
    if (now.isValid()) column->addWidget(LocationCardParts::lastUpdateRow(last, now, recent, info));
    column->addStretch(1);
    auto* link = new QPushButton(loc(u"view_history"_s), info);
    link->setObjectName(u"view_history"_s);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(KitFonts::bold(14));
    QPalette linkColour = link->palette();
    linkColour.setColor(QPalette::ButtonText, KitColors::kLink);
    link->setPalette(linkColour);
    // The link asks for the expanded history, whereas a tap on the map or the marker asks for the
    // collapsed one.
    connect(link, &QPushButton::clicked, this, [this] { openHistory(true); });
    column->addWidget(link, 0, Qt::AlignLeft);
    infoArea_->layout()->addWidget(info);
    info_ = info;
}
