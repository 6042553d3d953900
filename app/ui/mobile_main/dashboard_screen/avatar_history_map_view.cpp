/*
 * Shows where one family member has been over a chosen stretch of hours: a map with markers and
 * paths, a track selector per device, and a panel with the newest stay that can open into a list
 * of stays. The avatar subscription starts the breadcrumb query, its answer is split into one
 * group per device, and the selected group feeds markers, selectors and panel. Data changes end in
 * refresh(), which redraws those three parts from the members. A marker builder, when given,
 * switches the view to the web map, whose markers arrive later through a callback; a generation
 * counter rejects sets begun for data replaced meanwhile.
 */
#include "app/ui/mobile_main/dashboard_screen/avatar_history_map_view.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/duration_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_stays_model.h"
#include "app/ui/mobile_main/dashboard_screen/location_tooltip.h"
#include "app/ui/mobile_main/dashboard_screen/map_current_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/map_stay_marker_widget.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/kit_combo_box.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/swapping_expandable_panel.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"family_map_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kHistoryChevronUp = 0xe316;
constexpr char16_t kHistoryChevronDown = 0xe313;

// The text is forced to plain, so markup characters in an address or a translated text show as
// typed. The colour goes into the label's own palette, which leaves other labels untouched.
QLabel* historyText(const QString& text, const QColor& colour, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Called while the base class is being constructed, before the view's own members exist. The
// object name is what lets the constructor find this widget again, so the two names must stay
// equal.
QWidget* AvatarHistoryMapView::makeBody() {
    auto* body = new QWidget;
    body->setObjectName(u"tid_history_body"_s);
    return body;
}

// The base class needs its body and title before the avatar is known, so the title's placeholder
// is filled with nothing until setAvatars learns the name. The rest builds the fixed skeleton
// first and subscribes last, because the callbacks write into the frames and models made here.
AvatarHistoryMapView::AvatarHistoryMapView(Dependencies dependencies, QString avatarId, bool isExpanded,
                                           QWidget* parent)
    : BasicDialogHeadlessNew(
          makeBody(), {.title = loc(u"avatar_location_title"_s).replace(u"{}"_s, QString()), .showCancel = false},
          parent),
      dependencies_(std::move(dependencies)),
      avatarId_(std::move(avatarId)),
      isExpanded_(isExpanded) {
    setObjectName(u"tid_avatar_history_map_view"_s);
    setPreferredWidth(640);
    body_ = findChild<QWidget*>(u"tid_history_body"_s);
    // Must hold exactly the title handed to the base class above: setAvatars looks for the title
    // label by comparing its text with this value.
    shownTitle_ = loc(u"avatar_location_title"_s).replace(u"{}"_s, QString());
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* mapFrame = LocationCardParts::framedBox(u"tid_history_map_area"_s, body_);
    mapFrame->setFixedHeight(kMapHeight);
    mapFrame_ = mapFrame;
    mapArea_ = LocationMapArea(mapFrame);
    // refreshSelectors casts this frame's layout to QGridLayout without a check, so the grid has
    // to be in place before the first refresh() and must keep its type.
    auto* grid = new QGridLayout(mapFrame);
    grid->setContentsMargins(1, 1, 1, 1);
    column->addWidget(mapFrame);

    panelBox_ = LocationCardParts::framedBox(u"tid_history_panel_box"_s, body_);
    auto* panelColumn = new QVBoxLayout(panelBox_);
    panelColumn->setContentsMargins(16, 8, 16, 8);
    column->addWidget(panelBox_);
    panelBox_->hide();
    column->addStretch(1);

    staysModel_ = new LocationStaysModel(this);
    // Whether a builder exists is the switch between the two editions: refreshMarkers,
    // rebuildMarkers and refreshMap test this pointer to choose the web map or the tile map. It
    // therefore has to be settled before the first refresh().
    if (dependencies_.markerRenderer)
        markerBuilder_ =
            new BitmapMarkerBuilder(*dependencies_.markerRenderer, this, [this](const QString&) { refreshMarkers(); });

    // Time alone changes what is shown, as a fix stops counting as recent without new data
    // arriving. Each tick rebuilds the markers, and the refresh that follows also renews the
    // summary in the panel.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &AvatarHistoryMapView::refreshMarkers);
    refreshTimer_->start();

    // Draws the waiting state: with no avatar yet the map area gets the spinner and the panel is
    // hidden.
    refresh();
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            // A missing list counts as an empty one, and tracks then fall back to their device ids
            // as names. Without a selected group no device name is on screen, so the redraw is
            // skipped.
            devices_ = devices.value_or(std::vector<Device>{});
            if (selectedGroup_) refresh();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
}

// The callbacks capture this, so the subscriptions are dropped first, before the members they
// write to are destroyed.
AvatarHistoryMapView::~AvatarHistoryMapView() {
    breadcrumbSubscription_.reset();
    subscriptions_.clear();
}

// Nothing happens while the list is still unknown. A list without the member drops the query and
// all track data, which brings the spinner back; if the member reappears later, the view
// subscribes afresh.
void AvatarHistoryMapView::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    if (!avatars) return;
    const auto found =
        std::find_if(avatars->begin(), avatars->end(), [this](const Avatar& avatar) { return avatar.id == avatarId_; });
    if (found == avatars->end()) {
        breadcrumbSubscription_.reset();
        avatar_.reset();
        deviceGroups_.reset();
        selectedGroup_.reset();
        clearMarkers();
        refresh();
        return;
    }
    // The search is by avatarId_, so this is true when the member was absent before, on the first
    // list or after a removal. An update of the name or picture keeps the running query and its
    // results.
    const bool changed = !avatar_ || avatar_->id != found->id;
    avatar_ = *found;
    const QString title = loc(u"avatar_location_title"_s).replace(u"{}"_s, avatar_->name);
    if (title != shownTitle_) {
        // The frame's title label was made with the title known at opening.
        for (QLabel* label : findChildren<QLabel*>())
            if (label->text() == shownTitle_ && !body_->isAncestorOf(label)) {
                label->setText(title);
                break;
            }
        shownTitle_ = title;
        setTitle(title);
    }
    if (changed) subscribeToBreadcrumbs();
    refresh();
}

// Starts the query again from nothing. The old subscription goes first so its results can't land
// in the cleared state, and resetting deviceGroups_ (rather than leaving it empty) is what makes
// refreshMap show the spinner. The caller has to call refresh() afterwards.
void AvatarHistoryMapView::subscribeToBreadcrumbs() {
    if (!avatar_) return;
    breadcrumbSubscription_.reset();
    deviceGroups_.reset();
    selectedGroup_.reset();
    clearMarkers();
    // No query starts without a clock, so no group gets selected from one. rebuildMarkers and
    // buildSummary rely on this when they call now() unchecked once a group is there.
    if (!dependencies_.breadcrumbs || !dependencies_.now) return;
    // The window's start is fixed while the popup stays open: the window grows.
    const platform::Timestamp since =
        TimestampExtensions::subtract(dependencies_.now(), std::chrono::hours(LocationRanges::value(range_)));
    ++queriesStarted_;
    breadcrumbSubscription_ = dependencies_.breadcrumbs(
        avatar_->id, since, [this](const AvatarLocationService::Breadcrumbs& result) { onBreadcrumbs(result); });
}

// Each result replaces all groups. The chosen track is found again by its device id, so new fixes
// don't throw the parent back to the first track; if that device is gone, the first group is
// taken, and with no groups nothing is selected.
void AvatarHistoryMapView::onBreadcrumbs(const AvatarLocationService::Breadcrumbs& result) {
    // A failed query was logged by the service; the view ends its wait with the
    // no-location panel instead of a spinner that never ends.
    const std::vector<AvatarBreadcrumb> breadcrumbs = result ? *result : std::vector<AvatarBreadcrumb>{};
    std::vector<BreadcrumbDeviceGroup> groups = AvatarLocationService::splitBreadcrumbsByDevice(breadcrumbs);
    std::optional<BreadcrumbDeviceGroup> chosen;
    if (selectedGroup_) {
        const auto same = std::find_if(groups.begin(), groups.end(), [this](const BreadcrumbDeviceGroup& group) {
            return group.deviceId == selectedGroup_->deviceId;
        });
        if (same != groups.end()) chosen = *same;
    }
    if (!chosen && !groups.empty()) chosen = groups.front();
    // The choice is a copy of its group, so it stays valid when the vector is moved into
    // deviceGroups_ on the next step.
    selectedGroup_ = std::move(chosen);
    deviceGroups_ = std::move(groups);
    if (breadcrumbs.empty()) {
        clearMarkers();
        refresh();
        return;
    }
    // A picture being drawn of the list before is out of date.
    ++markerGeneration_;
    // The markers on screen are not cleared here: they stay until the new set is ready. On the
    // tile map refreshMarkers ends in refresh(); on the web map that happens when the pictures are
    // done.
    refreshMarkers();
}

// Choosing the current range again is ignored, which spares a new query and a spell of the
// spinner. A real change also forgets the chosen track, so the first group of the new answer is
// selected.
void AvatarHistoryMapView::selectRange(LocationRange range) {
    if (range == range_) return;
    range_ = range;
    subscribeToBreadcrumbs();
    refresh();
}

// The call arrives through a zero timer set by the dropdown, so the groups may have changed since
// the choice was made. The bounds check covers a list that has shrunk or been reset in between.
void AvatarHistoryMapView::selectTrack(int index) {
    if (!deviceGroups_ || index < 0 || index >= int(deviceGroups_->size())) return;
    if (selectedGroup_ && (*deviceGroups_)[std::size_t(index)] == *selectedGroup_) return;
    selectedGroup_ = (*deviceGroups_)[std::size_t(index)];
    // Another track's map starts without the markers of the one before.
    clearMarkers();
    refreshMarkers();
}

// Raising the generation makes a picture set still being drawn count as outdated when it finishes.
// The shared pointers get new objects instead of being emptied, so whoever still holds the old
// ones keeps their contents.
void AvatarHistoryMapView::clearMarkers() {
    ++markerGeneration_;
    desktopMarkers_ = std::make_shared<DesktopMapMarkers>();
    desktopPolylines_ = std::make_shared<DesktopMapPolylines>();
    webMarkers_.clear();
}

// The gate in front of rebuildMarkers, which dereferences the avatar, the group and its first fix
// without checking. Runs on the timer, on new results, on a track change and when the builder
// reports back.
void AvatarHistoryMapView::refreshMarkers() {
    if (!avatar_ || !selectedGroup_ || selectedGroup_->breadcrumbs.empty()) return;
    if (markerBuilder_) {
        // The web edition's pictures are drawn one after the other: a call while they
        // are is dropped, and a set finished for a list or track gone since is drawn anew.
        if (!markerBuilder_->isBuilding(QString())) rebuildMarkers();
        return;
    }
    // The tile map's markers are built at once, so nothing waits here; the guard keeps
    // one build at a time should a build ever wait.
    if (isBuildingMarkers_) return;
    isBuildingMarkers_ = true;
    rebuildMarkers();
    isBuildingMarkers_ = false;
    refresh();
}

// Turns the selected track into one marker per place. The first group is taken as the current
// place and gets the member's picture; the later ones become numbered stay markers. Both editions
// start from the same DesktopMapMarker, and addSpec translates it for the web. The lines are drawn
// from the full breadcrumbs, not from the reduced display list.
void AvatarHistoryMapView::rebuildMarkers() {
    const std::vector<LocationHistoryTrack::PlaceGroup> groups =
        LocationHistoryTrack::placeGroups(selectedGroup_->displayBreadcrumbs());
    auto markers = std::make_shared<DesktopMapMarkers>();
    std::vector<BitmapMarkerSpec> specs;
    // The web edition's marker: the same widget drawn as a picture, its tooltip in the
    // map's bubble, no tap handler of its own.
    const auto addSpec = [&](const DesktopMapMarker& marker, QPointF anchor, const LocationHistoryTrack::PlaceGroup& group,
                             std::vector<MarkerImageDependency> images) {
        if (!markerBuilder_) return;
        specs.push_back(BitmapMarkerSpec{
            .id = marker.id,
            .position = {marker.latitude, marker.longitude},
            .view = [child = marker.child] { return child(nullptr); },
            .size = {marker.width, marker.height},
            .anchor = anchor,
            .images = std::move(images),
            .onTap = {},
            .tooltip = [this, group](QWidget* parent) -> QWidget* {
                return new LocationTooltip(dependencies_.reverseGeocode, devices_, group, parent);
            },
            .look = marker.look,
            .accessibleName = marker.accessibleName});
    };
    if (!groups.empty()) {
        const LocationHistoryTrack::PlaceGroup& current = groups.front();
        const AvatarBreadcrumb& newest = current.stays.front();
        const bool recent = LocationHistoryTrack::isRecent(newest, dependencies_.now());
        const QDateTime last = TimestampExtensions::toDateTime(newest.lastRecordedAt);
        DesktopMapMarker marker;
        marker.id = avatar_->id;
        // The position is that of the newest fix itself, while the stay markers below use the
        // centre of their group.
        marker.latitude = newest.lat;
        marker.longitude = newest.lon;
        marker.width = MapCurrentMarkerWidget::markerWidth(recent);
        marker.height = MapCurrentMarkerWidget::markerHeight(recent);
        marker.alignment = Qt::AlignBottom | Qt::AlignHCenter;
        // Joins the values the widget is drawn from, so the text differs as soon as one of them
        // does. A recent fix at 5000 ms for Ann without a picture gives "1|5000||Ann".
        marker.look = QStringList{recent ? u"1"_s : u"0"_s, QString::number(newest.lastRecordedAt.millisecondsSinceEpoch()),
                                  avatar_->img.value_or(QString()), avatar_->name}
                          .join(u'|');
        // The factories take copies of the avatar and the group: they can run long after this
        // method has returned, when its local groups are gone and avatar_ may have changed.
        marker.child = [avatar = *avatar_, recent, last](QWidget* parent) {
            return new MapCurrentMarkerWidget(avatar, recent, last, parent);
        };
        marker.onTap = [this, id = marker.id, current] { showTooltip(id, current); };
        // The anchor (0.5, 1.0) is the bottom centre, the web counterpart of the bottom alignment
        // above; stay markers use the middle in both. The call has to come before the marker is
        // moved into the map, since it reads the marker's fields.
        addSpec(marker, {0.5, 1.0}, current, BitmapMarkerBuilder::avatarPictures(avatar_, this));
        markers->emplace(marker.id, std::move(marker));
    }
    // Starts at 1 because group 0 already has the member's marker. Three groups give the member's
    // id plus "stay_1" and "stay_2".
    for (std::size_t k = 1; k < groups.size(); ++k) {
        const LocationHistoryTrack::PlaceGroup& group = groups[k];
        DesktopMapMarker marker;
        // Keys that stay the same from build to build, so the camera refits only when
        // a place moves, comes or goes.
        marker.id = u"stay_"_s + QString::number(k);
        marker.latitude = group.centre.latitude;
        marker.longitude = group.centre.longitude;
        marker.width = MapStayMarkerWidget::kSize;
        marker.height = MapStayMarkerWidget::kSize;
        marker.alignment = Qt::AlignCenter;
        for (const int number : group.numbers) marker.look += QString::number(number) + u',';
        marker.child = [numbers = group.numbers](QWidget* parent) { return new MapStayMarkerWidget(numbers, parent); };
        marker.onTap = [this, id = marker.id, group] { showTooltip(id, group); };
        addSpec(marker, {0.5, 0.5}, group, {});
        markers->emplace(marker.id, std::move(marker));
    }
    if (markerBuilder_) {
        // The generation is captured when drawing starts. If a new list or track has raised it by
        // the time the pictures are done, the set is discarded and drawing starts over. The lines
        // are set together with the markers, so one refresh shows both from the same group.
        markerBuilder_->build(QString(), std::move(specs), [this, generation = markerGeneration_](GoogleMapMarkers made) {
            if (generation != markerGeneration_) return refreshMarkers();
            if (!selectedGroup_) return;
            webMarkers_ = std::move(made);
            desktopPolylines_ = std::make_shared<DesktopMapPolylines>(
                LocationHistoryTrack::desktopPaths(selectedGroup_->breadcrumbs));
            refresh();
        });
        return;
    }
    // Only stored here; refreshMarkers calls refresh() right after, which hands both to the map.
    desktopMarkers_ = std::move(markers);
    desktopPolylines_ =
        std::make_shared<DesktopMapPolylines>(LocationHistoryTrack::desktopPaths(selectedGroup_->breadcrumbs));
}

// Works as a toggle: a tap on the marker whose bubble is open closes it, a tap on another marker
// replaces the bubble. The bubble is a child of the map view, so it goes away with the map when a
// track or state change replaces it.
void AvatarHistoryMapView::showTooltip(const QString& markerId, const LocationHistoryTrack::PlaceGroup& group) {
    if (tooltip_) {
        const bool same = tooltip_->property("markerId").toString() == markerId;
        delete tooltip_.data();
        if (same) return;
    }
    DesktopGoogleMapView* mapView = map();
    if (!mapView) return;
    auto* bubble = new QFrame(mapView);
    bubble->setObjectName(u"tid_location_tooltip_bubble"_s);
    bubble->setProperty("markerId", markerId);
    bubble->setAutoFillBackground(true);
    bubble->setFrameShape(QFrame::StyledPanel);
    QPalette ground = bubble->palette();
    ground.setColor(QPalette::Window, KitColors::kSurface);
    bubble->setPalette(ground);
    auto* layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(new LocationTooltip(dependencies_.reverseGeocode, devices_, group, bubble));
    // The limit has to be set before adjustSize(), which sizes the bubble within it. On a very
    // narrow map it stays at 160.
    bubble->setMaximumWidth(std::max(160, mapView->width() - 16));
    bubble->adjustSize();
    // The fallback place, near the map's top left corner, for a marker whose widget isn't found.
    QPoint at(8, 8);
    if (auto* box = mapView->findChild<QWidget*>(u"tid_mapViewmarker_"_s + markerId)) {
        const QPoint anchor = box->geometry().center();
        // Centred above the marker with a gap of 4, or below it when that leaves less than 4 at
        // the top. With a marker 40 high at y 60 and a bubble 90 high, 60 - 90 - 4 = -34, so it
        // goes under the marker at 99 + 4 = 103.
        at = QPoint(anchor.x() - bubble->width() / 2, box->geometry().top() - bubble->height() - 4);
        if (at.y() < 4) at.setY(box->geometry().bottom() + 4);
    }
    // Keeps 4 pixels free at both sides: on a map 400 wide, a bubble of 200 over a marker at x 30
    // would start at -70 and is moved to 4. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp requires, when the bubble is larger than the map.
    at.setX(std::clamp(at.x(), 4, std::max(4, mapView->width() - bubble->width() - 4)));
    at.setY(std::clamp(at.y(), 4, std::max(4, mapView->height() - bubble->height() - 4)));
    bubble->move(at);
    bubble->show();
    bubble->raise();
    tooltip_ = bubble;
    // The place was worked out for the present camera, so a move of the map closes the bubble
    // instead of leaving it beside the wrong spot.
    connect(mapView, &DesktopGoogleMapView::cameraMoved, bubble, &QObject::deleteLater);
}

// The name is the device's own, else its id, else a fixed text when the id is empty. Index 0 reads
// "Main track (Laptop)", a later one "Track: Laptop". An index out of range gives an empty text.
QString AvatarHistoryMapView::trackLabel(int index) const {
    if (!deviceGroups_ || index < 0 || index >= int(deviceGroups_->size())) return {};
    const BreadcrumbDeviceGroup& group = (*deviceGroups_)[std::size_t(index)];
    const auto device = LocationCardParts::deviceById(devices_, group.deviceId);
    // Fixed texts, not translated.
    const QString name = device ? device->name : group.deviceId.isEmpty() ? u"Unknown device"_s : group.deviceId;
    return index == 0 ? QString(u"Main track ("_s + name + u')') : QString(u"Track: "_s + name);
}

// Takes 70 percent of the window's height less the fixed parts around the list, but at least
// kMinListHeight, so the list stays usable in a low window.
int AvatarHistoryMapView::listMaxHeight() const {
    const QWidget* top = window();
    const int room = top ? int(top->height() * 0.7) : 0;
    return std::max(kMinListHeight, room - kFixedAroundList);
}

// The map comes first: refreshSelectors then places its row over, and sets the insets of, the map
// that is showing by then.
void AvatarHistoryMapView::refresh() {
    refreshMap();
    refreshSelectors();
    refreshPanel();
}

void AvatarHistoryMapView::refreshMap() {
    LocationMapState state = LocationMapState::map;
    // An unset deviceGroups_ means the query hasn't answered yet; a set but empty one means it
    // answered with nothing. That difference separates the spinner from the no-location panel.
    if (!avatar_ || !deviceGroups_)
        state = LocationMapState::spinner;
    else if (!selectedGroup_ || selectedGroup_->breadcrumbs.empty())
        state = LocationMapState::noLocation;
    const QString description =
        loc(u"location_unavailable_map_description_custom"_s).replace(u"{}"_s, LocationRanges::title(range_));
    // A map per track; the no-location panel names the window, which may have changed.
    const QString key = state == LocationMapState::noLocation ? description
                        : state != LocationMapState::map      ? QString()
                        : selectedGroup_->deviceId.isEmpty()  ? u"all"_s
                                                              : selectedGroup_->deviceId;
    // The builders passed below dereference selectedGroup_, which is certain to hold fixes in the
    // map state alone, so they must not run for the other two. Markers and lines are passed a
    // second time beside the builder, for a map that already exists.
    if (markerBuilder_) {
        mapArea_.showWeb(
            state, key, description,
            [this](QWidget* parent) {
                const AvatarBreadcrumb& newest = selectedGroup_->breadcrumbs.front();
                auto* map = new GoogleMapView(dependencies_.tiles, {newest.lat, newest.lon}, webMarkers_,
                                              desktopPolylines_, {}, parent);
                map->setObjectName(u"tid_history_map"_s);
                map->surface().setOverlayInsets(selectorInsets());
                return map;
            },
            webMarkers_, desktopPolylines_);
    } else {
        mapArea_.show(
            state, key, description,
            [this](QWidget* parent) {
                const AvatarBreadcrumb& newest = selectedGroup_->breadcrumbs.front();
                // A new track starts a fresh map, fitted to its own markers.
                auto* map = new DesktopGoogleMapView(dependencies_.tiles, {newest.lat, newest.lon}, desktopMarkers_,
                                                     desktopPolylines_, {}, parent);
                map->setObjectName(u"tid_history_map"_s);
                map->setOverlayInsets(selectorInsets());
                return map;
            },
            desktopMarkers_, desktopPolylines_);
    }
    // Over whatever the area shows now (a new map or the no-location panel): the range
    // stays choosable when nothing was recorded in it.
    if (selectors_) selectors_->raise();
}

// Uses the size hint because a row made a moment ago has not been laid out, so its height isn't
// meaningful yet. Without selectors the inset is zero.
QMargins AvatarHistoryMapView::selectorInsets() const {
    // The selectors sit over the top of the map: markers are fitted below them.
    return QMargins(0, selectors_ ? selectors_->sizeHint().height() : 0, 0, 0);
}

void AvatarHistoryMapView::refreshSelectors() {
    QStringList labels;
    const int tracks = deviceGroups_ ? int(deviceGroups_->size()) : 0;
    int selectedIndex = -1;
    for (int i = 0; i < tracks; ++i) {
        labels.append(trackLabel(i));
        if (selectedGroup_ && (*deviceGroups_)[std::size_t(i)].deviceId == selectedGroup_->deviceId) selectedIndex = i;
    }
    // A fingerprint of all that the row displays: the labels, the selected index and the range.
    // While it is unchanged the row is left alone, so the timer's refreshes don't close an open
    // dropdown or take its focus.
    const QString shown = labels.join(u'\n') + u'|' + QString::number(selectedIndex) + u'|' + toString(range_);
    if (selectors_ && shown == selectorsShown_) return;
    selectorsShown_ = shown;
    // Has to be read before the delete, which takes the focus away with the old row; the end of
    // the method gives it back to a dropdown in the new row.
    const bool hadFocus = selectors_ && selectors_->isAncestorOf(QApplication::focusWidget());
    delete selectors_.data();
    auto* row = new QWidget(mapFrame_);
    row->setObjectName(u"tid_history_selectors"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(4);
    line->addStretch(1);
    if (tracks > 1) {
        std::vector<int> indexes;
        for (int i = 0; i < tracks; ++i) indexes.push_back(i);
        // The choice is handled through a zero timer because selectTrack can lead back here, where
        // the whole row is deleted; doing that at once would destroy the dropdown while it is
        // still reporting the change. The range dropdown defers for the same reason.
        auto* trackField = new InputDropdownField<int>(
            {.items = indexes,
             .value = selectedIndex >= 0 ? std::optional<int>(selectedIndex) : std::nullopt,
             .onChanged =
                 [this](const int& index) { QTimer::singleShot(0, this, [this, index] { selectTrack(index); }); },
             .itemLabel = [labels](const int& index) { return labels.value(index); },
             .id = u"track_selector"_s,
             .fillColor = KitColors::kSurface},
            row);
        trackField->setFixedWidth(220);
        trackField->comboBox()->setAccessibleName(loc(u"track_selector_name"_s));
        line->addWidget(trackField, 0, Qt::AlignTop);
    }
    const auto all = enumValues<LocationRange>();
    std::vector<LocationRange> ranges(all.begin(), all.end());
    auto* rangeField = new InputDropdownField<LocationRange>(
        {.items = ranges,
         .value = range_,
         .onChanged =
             [this](const LocationRange& range) { QTimer::singleShot(0, this, [this, range] { selectRange(range); }); },
         .itemLabel = [](const LocationRange& range) { return LocationRanges::title(range); },
         .id = u"time_range_selector"_s,
         .fillColor = KitColors::kSurface},
        row);
    rangeField->setFixedWidth(160);
    rangeField->comboBox()->setAccessibleName(loc(u"range_selector_name"_s));
    line->addWidget(rangeField, 0, Qt::AlignTop);
    auto* grid = static_cast<QGridLayout*>(mapFrame_->layout());
    grid->addWidget(row, 0, 0, Qt::AlignTop | Qt::AlignRight);
    row->setAttribute(Qt::WA_TranslucentBackground);
    row->raise();
    selectors_ = row;
    if (DesktopGoogleMapView* mapView = map()) mapView->setOverlayInsets(selectorInsets());
    if (hadFocus)
        if (auto* box = row->findChild<QComboBox*>()) box->setFocus();
}

// The panel is built once and then kept, so an opened list survives the periodic refreshes; only
// its summary, texts and rows are renewed. Without fixes it is deleted and the model emptied.
void AvatarHistoryMapView::refreshPanel() {
    const bool shown = selectedGroup_ && !selectedGroup_->breadcrumbs.empty();
    panelBox_->setVisible(shown);
    if (!shown) {
        delete panel_.data();
        panelShown_ = false;
        staysModel_->setItems({});
        return;
    }
    const std::vector<AvatarBreadcrumb> stays = selectedGroup_->displayBreadcrumbs();
    // One stay is fully told by the summary, so the list needs at least two. The panel is made
    // anew when the count crosses that line, and isExpanded_ carries the open or closed state
    // over.
    const bool expandable = stays.size() > 1;
    if (!panel_ || expandable != panelExpandable_) {
        delete panel_.data();
        panelExpandable_ = expandable;
        auto* summaryHost = new QWidget;
        summaryHost->setObjectName(u"tid_history_summary_host"_s);
        auto* summaryLayout = new QVBoxLayout(summaryHost);
        summaryLayout->setContentsMargins(0, 8, 0, 8);
        summaryHost_ = summaryHost;
        QWidget* staysBox = nullptr;
        if (expandable) {
            staysBox = new QWidget;
            staysBox->setObjectName(u"tid_history_stays"_s);
            auto* column = new QVBoxLayout(staysBox);
            column->setContentsMargins(0, 8, 0, 8);
            column->setSpacing(4);
            const QDateTime today = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
            auto* date = historyText(TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(today, today),
                                     KitColors::kText, KitFonts::bold(14), staysBox);
            date->setObjectName(u"tid_history_today"_s);
            column->addWidget(date);
            auto* disclaimer = historyText(QString(), KitColors::kTextSecondary, KitFonts::regular(12), staysBox);
            disclaimer->setObjectName(u"tid_history_disclaimer"_s);
            column->addWidget(disclaimer);
            auto* list = new QListView(staysBox);
            list->setObjectName(u"tid_history_stays_list"_s);
            list->setAccessibleName(loc(u"stays_list_name"_s));
            list->setFrameShape(QFrame::NoFrame);
            list->setModel(staysModel_);
            list->setItemDelegate(new LocationStayDelegate(list));
            list->setUniformItemSizes(true);
            list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            column->addWidget(list);
            staysList_ = list;
        }
        auto* panel = new SwappingExpandablePanel(
            {.testId = u"tid_history_expandable"_s,
             .initiallyExpanded = isExpanded_,
             .headerBuilder =
                 [](bool expanded) {
                     auto* header = new QWidget;
                     auto* line = new QHBoxLayout(header);
                     line->setContentsMargins(0, 8, 0, 8);
                     auto* text = historyText(loc(expanded ? u"hide_history"_s : u"view_history"_s), KitColors::kLink,
                                              KitFonts::bold(14), header);
                     text->setObjectName(expanded ? u"tid_history_hide"_s : u"tid_history_view"_s);
                     line->addWidget(text, 1);
                     auto* chevron =
                         historyText(MaterialIcons::glyph(expanded ? kHistoryChevronUp : kHistoryChevronDown),
                                     KitColors::kLink, MaterialIcons::font(20), header);
                     line->addWidget(chevron);
                     return header;
                 },
             .collapsed = summaryHost,
             .expanded = staysBox,
             .onToggle = [this](bool expanded) { isExpanded_ = expanded; },
             .expandable = expandable},
            panelBox_);
        panelBox_->layout()->addWidget(panel);
        panel_ = panel;
    }
    // The summary of the newest stay, made again at each refresh (its freshness moves).
    if (summaryHost_) {
        // The old summary is deleted before the new one is added, so the host's layout never holds
        // two.
        delete summary_.data();
        summary_ = buildSummary(summaryHost_);
        summaryHost_->layout()->addWidget(summary_);
    }
    if (auto* disclaimer = panelBox_->findChild<QLabel*>(u"tid_history_disclaimer"_s))
        disclaimer->setText(loc(u"location_history_disclaimer"_s).replace(u"{}"_s, LocationRanges::title(range_)));
    // Must run before the height is set, which counts the model's rows. Three rows give 3 *
    // kRowHeight + 4, up to listMaxHeight(), beyond which the list scrolls.
    updateStayRows();
    if (staysList_) {
        const int rows = staysModel_->rowCount();
        staysList_->setFixedHeight(std::min(listMaxHeight(), rows * LocationStayDelegate::kRowHeight + 4));
    }
    panelShown_ = true;
}

// Rebuilds the whole list from the display breadcrumbs and runs again each time an address
// arrives. A row whose address is still awaited is shown with an empty address.
void AvatarHistoryMapView::updateStayRows() {
    std::vector<LocationStayRow> rows;
    if (selectedGroup_ && panelExpandable_) {
        const std::vector<AvatarBreadcrumb> stays = selectedGroup_->displayBreadcrumbs();
        const int total = int(stays.size());
        rows.reserve(stays.size());
        for (int i = 0; i < total; ++i) {
            const AvatarBreadcrumb& stay = stays[std::size_t(i)];
            LocationStayRow row;
            row.key = stay.id;
            // The newest stay gets 0 and the others count down to 1 for the oldest: four stays are
            // marked 0, 3, 2, 1.
            row.mark = i == 0 ? 0 : total - i;
            const QString position = LocationHistoryTrack::positionText(stay.lat, stay.lon);
            row.address = addresses_.value(position);
            if (!addressesAsked_.contains(position) && dependencies_.reverseGeocode) {
                // Noted before the request starts, so the rebuilds that run meanwhile don't ask
                // for the same position again. Stays at the same position share one request and
                // one answer.
                addressesAsked_.insert(position);
                guarded(this, dependencies_.reverseGeocode(stay.lat, stay.lon),
                        [this, position](const std::optional<QString>& address) {
                            // A failed or empty answer stores the coordinates as the address, so
                            // the row shows something and the place isn't asked for again.
                            addresses_.insert(position, address && !address->isEmpty() ? *address : position);
                            updateStayRows();
                        });
                // Read a second time in case the answer came during the call itself.
                row.address = addresses_.value(position);
            } else if (!dependencies_.reverseGeocode) {
                row.address = position;
            }
            const auto device = LocationCardParts::deviceById(devices_, stay.deviceId);
            row.device = LocationCardParts::deviceName(device);
            if (device && LocationCardParts::isUntracked(*device))
                row.device += u' ' + u"({})"_s.replace(u"{}"_s, loc(u"UNTRACKED"_s, u"device_health"_s));
            row.times = LocationHistoryTrack::formatVisitTimeRange(stay);
            rows.push_back(std::move(row));
        }
    }
    staysModel_->setItems(std::move(rows));
}

// Describes the first fix of the selected group: its device, its address, how long the member has
// been there and the last update. With no fixes the result is an empty widget, not null, so the
// caller can add it to its layout in either case.
QWidget* AvatarHistoryMapView::buildSummary(QWidget* parent) {
    auto* summary = new QWidget(parent);
    summary->setObjectName(u"tid_history_summary"_s);
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!selectedGroup_ || selectedGroup_->breadcrumbs.empty()) return summary;
    const AvatarBreadcrumb& newest = selectedGroup_->breadcrumbs.front();
    const auto timing = newest.getTiming();
    const bool recent = LocationHistoryTrack::isRecent(newest, dependencies_.now());
    column->addWidget(LocationCardParts::deviceRow(LocationCardParts::deviceById(devices_, newest.deviceId), summary));

    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    locationRow->addWidget(historyText(MaterialIcons::glyph(LocationCardParts::kLocationOnGlyph), KitColors::kText,
                                       MaterialIcons::font(18), summary),
                           0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    const QString label = loc(recent ? u"now_label"_s : u"last_known_label"_s);
    lines->addWidget(new LocationAddressLabel(
        dependencies_.reverseGeocode, newest.lat, newest.lon,
        [label](const QString& place) { return QString(label + u" {}"_s).replace(u"{}"_s, place); }, summary));
    const QString start = timing.first.isValid() ? TZDateTimeExtensions::toFriendlyTime(timing.first) : QString();
    QString since = loc(u"since"_s);
    // The text has two placeholders, for the start and the duration, filled one at a time because
    // replacing every "{}" would put the start in both. With "Since {} ({})", 10:05 and 2h, the
    // first is at 6, the search resumes at 11 after the inserted time, and the result is "Since
    // 10:05 (2h)". An invalid start leaves its place empty.
    const qsizetype first = since.indexOf(u"{}"_s);
    if (first >= 0) since.replace(first, 2, start);
    const qsizetype second = first >= 0 ? since.indexOf(u"{}"_s, first + start.size()) : -1;
    if (second >= 0) since.replace(second, 2, DurationExtensions::toFriendlyFormat(timing.third));
    auto* sinceText = historyText(since, KitColors::kTextSecondary, KitFonts::regular(12), summary);
    sinceText->setObjectName(u"tid_history_since"_s);
    lines->addWidget(sinceText);
    locationRow->addLayout(lines, 1);
    column->addLayout(locationRow);
    if (timing.second.isValid() && dependencies_.dateTimeNow)
        column->addWidget(
            LocationCardParts::lastUpdateRow(timing.second, dependencies_.dateTimeNow(), recent, summary));
    return summary;
}
