/*
 * Draws a pannable, zoomable tile map with QPainter: a grid, image tiles, dashed paths and marker
 * pictures, under a few overlay widgets. loadSession asks for a tile session; once it arrives,
 * requestVisibleTiles fills tileCache_ for the current camera and paintEvent draws from that
 * cache. After construction the camera changes through moveCamera, which places the marker boxes,
 * asks for tiles and repaints. The first fit to the markers waits for ready_, which needs a
 * finished load and a visible widget with a real size. sessionGeneration_ links each answer to the
 * load it belongs to, so late ones are dropped.
 */
#include "app/widget/map/desktop_google_map_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/map/map_geometry.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QAbstractButton>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kMapPage = u"family_map_view"_s;
constexpr char16_t kMyLocationGlyph = 0xe55c;
constexpr char16_t kMapGlyph = 0xe55b;
// Counted in world pixels at the current zoom, so one key press moves the picture the same
// distance on screen at every zoom.
constexpr double kKeyPanPixels = 64;
constexpr double kGridStep = 64;
// Serves both as the reply's read buffer size and as the limit when its body is read.
constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;

// A marker's box: focusable, so Tab reaches it and Enter or a click taps it. The map
// paints the marker's picture; the box draws only its focus ring.
class MapMarkerBox : public QAbstractButton {
public:
    // The connection owns the tap callback, so it lives as long as the box.
    MapMarkerBox(const QString& id, std::function<void()> tap, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(u"tid_map_marker_"_s + id);
        connect(this, &QAbstractButton::clicked, this, [tap = std::move(tap)] { tap(); });
    }
    // Applied again on every sync, as a marker may gain or lose its tap while its id stays the
    // same.
    void setMarker(const DesktopMapMarker& marker) {
        setFocusPolicy(marker.onTap ? Qt::StrongFocus : Qt::NoFocus);
        setAccessibleName(marker.accessibleName.isEmpty() ? marker.id : marker.accessibleName);
        setFixedSize(markerBoxSize(marker));
    }
    // Rounds up to whole pixels and to at least 1, so the picture made at this size is not empty:
    // a width of 30.2 gives 31, and 0 gives 1.
    static QSize markerBoxSize(const DesktopMapMarker& marker) {
        return {int(std::ceil(std::max(marker.width, 1.0))), int(std::ceil(std::max(marker.height, 1.0)))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KitColors::kPrimary, 2));
        // A pen 2 wide reaches 1 pixel to each side of its path; the inset of 1 keeps the ring
        // from being cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    // QAbstractButton clicks on Space but not on Enter, hence this override. Returning without the
    // base call leaves the event accepted, so the map's own Enter handling does not run as well.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// The small round floating button over the map.
class MapRoundButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 leaves room for the shadow, drawn 1 pixel lower, and for the wider focus
        // ring.
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kShadow, 0.18));
        painter.drawEllipse(circle.translated(0, 1));
        painter.setBrush(underMouse() ? KitColors::kSurfaceGrey : KitColors::kSurface);
        painter.setPen(QPen(hasFocus() ? KitColors::kPrimary : KitColors::kBorder, hasFocus() ? 2 : 1));
        painter.drawEllipse(circle.adjusted(0, 0, 0, -1));
        const QSize size = iconSize();
        // Centred, then raised by 1 pixel because the face ends 1 pixel above the full circle: a
        // 20 pixel icon in a 36 pixel button starts at (8, 7).
        icon().paint(&painter, QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2 - 1), size));
    }
};

// Dashes of 2 and gaps of 8 logical pixels along a path, as separate short lines (one
// call draws them all, far cheaper than a dashed pen over thousands of points). Only
// the parts inside `view` are made; the pattern runs on across the parts outside it.
std::vector<QLineF> mapDashes(const std::vector<MapLatLng>& points, double zoom, double left, double top,
                              const QRectF& view) {
    constexpr double kDash = 2;
    constexpr double kPeriod = 10;
    std::vector<QLineF> dashes;
    // How far into the 10 pixel pattern the current segment begins. It carries over each corner,
    // so the dashes do not restart at every point.
    double phase = 0;
    std::optional<QPointF> previous;
    for (const MapLatLng& p : points) {
        const auto pixel = WebMercator::project(p, zoom);
        const QPointF at(pixel.x - left, pixel.y - top);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y())) {
            // A point that cannot be projected breaks the line: the next finite point starts a new
            // piece instead of being joined across the gap.
            previous.reset();
            continue;
        }
        if (!previous) {
            previous = at;
            continue;
        }
        const QPointF from = *previous;
        previous = at;
        const QPointF delta = at - from;
        const double length = std::hypot(delta.x(), delta.y());
        // Repeated points have no direction, and the division by length below would fail on them.
        if (length <= 0) continue;
        // The part of the segment inside the view (Liang-Barsky).
        double t0 = 0;
        double t1 = 1;
        // Handles one edge: p is the movement against that edge's inner side, q the start's
        // distance inside it. Negative p means entering and raises t0, positive p means leaving
        // and lowers t1, and zero means parallel, kept if already inside. With from.x -50, delta.x
        // 100 and the left edge at 0, p is -100 and q is -50, so t0 becomes 0.5.
        const auto clip = [&t0, &t1](double p, double q) {
            if (p == 0) return q >= 0;
            const double r = q / p;
            if (p < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            return t0 <= t1;
        };
        const bool inside = clip(-delta.x(), from.x() - view.left()) && clip(delta.x(), view.right() - from.x()) &&
                            clip(-delta.y(), from.y() - view.top()) && clip(delta.y(), view.bottom() - from.y());
        if (inside) {
            const QPointF unit = delta / length;
            // Both d and end are measured from the segment's real start, not from where it enters
            // the view, so clipping does not shift the pattern.
            double d = t0 * length;
            const double end = t1 * length;
            while (d < end) {
                // With phase 7 and d 0 the position is 7, inside a gap, so d jumps by 3; the
                // position is then 0 and a dash runs from 3 to 5.
                const double position = std::fmod(phase + d, kPeriod);
                if (position < kDash) {
                    const double stop = std::min(end, d + (kDash - position));
                    dashes.emplace_back(from + unit * d, from + unit * stop);
                    // The tiny extra step moves past the dash's end; otherwise rounding could
                    // leave the position just under 2 and produce sliver dashes.
                    d = stop + 1e-9;
                } else {
                    d += kPeriod - position;
                }
            }
        }
        // Adds the whole length, even of a segment that was clipped or outside the view: phase 4
        // and length 23 give 27, so the next segment begins at 7.
        phase = std::fmod(phase + length, kPeriod);
    }
    return dashes;
}

// Finds the box's corner so that its aligned side touches the point; an axis without a flag is
// centred. A 40 by 50 marker aligned to the bottom at (100, 100) starts at (80, 50). If opposite
// flags are both set, right and bottom win, being tested last.
QPointF markerTopLeft(const DesktopMapMarker& marker, QPointF point) {
    double x = point.x() - marker.width / 2;
    double y = point.y() - marker.height / 2;
    if (marker.alignment & Qt::AlignLeft) x = point.x();
    if (marker.alignment & Qt::AlignRight) x = point.x() - marker.width;
    if (marker.alignment & Qt::AlignTop) y = point.y();
    if (marker.alignment & Qt::AlignBottom) y = point.y() - marker.height;
    return {x, y};
}

}  // namespace

// Null marker or path maps become empty ones, so other methods dereference them without a check.
// The order of the body matters: syncMarkers raises the overlays and loadSession starts the
// spinner and lays the overlays out, so all of those must exist first.
DesktopGoogleMapView::DesktopGoogleMapView(TileSource tiles, MapLatLng initialPosition,
                                           std::shared_ptr<DesktopMapMarkers> markers,
                                           std::shared_ptr<DesktopMapPolylines> polylines, std::function<void()> onTap,
                                           QWidget* parent)
    : QWidget(parent),
      tiles_(std::move(tiles)),
      centre_(initialPosition),
      markers_(markers ? std::move(markers) : std::make_shared<DesktopMapMarkers>()),
      polylines_(polylines ? std::move(polylines) : std::make_shared<DesktopMapPolylines>()),
      onTap_(std::move(onTap)),
      tileCache_(kTileCacheTiles) {
    setObjectName(u"tid_desktop_map"_s);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 120);
    network_ = new QNetworkAccessManager(this);
    // Follows redirects, except from https to http.
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    attribution_ = new QLabel(u"Google Maps"_s, this);
    attribution_->setObjectName(u"tid_map_attribution"_s);
    attribution_->setContentsMargins(4, 1, 4, 1);
    attribution_->setAutoFillBackground(true);
    QPalette labelPalette = attribution_->palette();
    labelPalette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kSurface, 0.7));
    labelPalette.setColor(QPalette::WindowText, KitColors::kTextLabel);
    attribution_->setPalette(labelPalette);
    QFont small = attribution_->font();
    small.setPixelSize(10);
    attribution_->setFont(small);

    locationButton_ = new MapRoundButton(this);
    locationButton_->setObjectName(u"tid_map_location_button"_s);
    locationButton_->setIcon(MaterialIcons::icon(kMyLocationGlyph, 20, KitColors::kPrimary));
    locationButton_->setIconSize(QSize(20, 20));
    locationButton_->setFixedSize(36, 36);
    locationButton_->setAutoRaise(false);
    locationButton_->setAccessibleName(locText(kMapPage, u"fit_to_markers"_s));
    locationButton_->setToolTip(locationButton_->accessibleName());
    // The click fits the camera to the markers; nothing here looks up the device's own position.
    connect(locationButton_, &QToolButton::clicked, this, &DesktopGoogleMapView::fitToMarkers);

    // The note sits at the top, so the positions and paths below it stay in view.
    failureNote_ = new QWidget(this);
    failureNote_->setObjectName(u"tid_map_failed"_s);
    failureNote_->setAutoFillBackground(true);
    QPalette notePalette = failureNote_->palette();
    notePalette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kSurface, 0.94));
    failureNote_->setPalette(notePalette);
    auto* noteLayout = new QHBoxLayout(failureNote_);
    noteLayout->setContentsMargins(12, 6, 8, 6);
    noteLayout->setSpacing(8);
    auto* icon = new QLabel(MaterialIcons::glyph(kMapGlyph), failureNote_);
    icon->setFont(MaterialIcons::font(22));
    QPalette iconPalette = icon->palette();
    iconPalette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
    icon->setPalette(iconPalette);
    auto* text = new QLabel(locText(kMapPage, u"map_failed_to_load"_s), failureNote_);
    text->setObjectName(u"tid_map_failed_text"_s);
    ProgressButton::Options retry;
    retry.testId = u"tid_map_retry"_s;
    retry.style = ButtonStyles::TERTIARY();
    retry.text = locText(u"page_qr_code"_s, u"retry_btn"_s);
    retry.height = 30;
    // The button is a descendant of this map, so the captured pointer stays valid while the button
    // can be pressed.
    retry.onPressed = [this] { reloadSession(); };
    retryButton_ = new ProgressButton(retry, failureNote_);
    noteLayout->addWidget(icon);
    noteLayout->addWidget(text, 1);
    noteLayout->addWidget(retryButton_);
    failureNote_->hide();

    spinner_ = new QTimer(this);
    // With 12 degrees per tick, a full turn takes 30 ticks, or 1.2 seconds.
    spinner_->setInterval(40);
    connect(spinner_, &QTimer::timeout, this, [this] {
        spinnerTurn_ = (spinnerTurn_ + 12) % 360;
        update();
    });

    syncMarkers();
    updateAccessibleName();
    loadSession();
}

DesktopGoogleMapView::~DesktopGoogleMapView() {
    *alive_ = false;
    for (QNetworkReply* reply : std::as_const(replies_)) {
        // abort() emits finished, which would otherwise run onTileFinished on a map that is being
        // destroyed.
        reply->disconnect(this);
        reply->abort();
    }
}

// Compares ids and coordinates alone, so a new look or size does not move the camera. Equal sizes,
// with every new id found among the old ones, prove that both maps hold the same ids.
bool DesktopGoogleMapView::markerPositionsChanged(const DesktopMapMarkers& before, const DesktopMapMarkers& after) {
    if (before.size() != after.size()) return true;
    for (const auto& [id, marker] : after) {
        const auto found = before.find(id);
        if (found == before.end()) return true;
        // Exact comparison: NaN differs from everything.
        if (!(found->second.latitude == marker.latitude) || !(found->second.longitude == marker.longitude)) return true;
    }
    return false;
}

void DesktopGoogleMapView::setConfiguration(std::shared_ptr<DesktopMapMarkers> markers,
                                            std::shared_ptr<DesktopMapPolylines> polylines) {
    if (!markers) markers = std::make_shared<DesktopMapMarkers>();
    if (!polylines) polylines = std::make_shared<DesktopMapPolylines>();
    // The same map handed again holds its new contents already: nothing to compare.
    const bool refit = markers != markers_ && markerPositionsChanged(*markers_, *markers);
    // The old map may be destroyed here, so the comparison has to come before this line.
    markers_ = std::move(markers);
    polylines_ = std::move(polylines);
    // paintPaths checks its layer by zoom, pixel ratio and covered area, none of which shows that
    // the lines themselves changed.
    pathLayer_.valid = false;
    syncMarkers();
    updateAccessibleName();
    // Runs after syncMarkers, as the camera move places the boxes made there. It does nothing
    // until the map is ready, when becomeReadyIfShown makes the first fit.
    if (refit) fitToMarkers();
    update();
}

// Stores the insets without moving the camera; they count from the next fitToMarkers.
void DesktopGoogleMapView::setOverlayInsets(QMargins insets) {
    overlayInsets_ = insets;
}

void DesktopGoogleMapView::loadSession() {
    // Makes any session answer still under way stale: its callback holds the older number and
    // returns.
    ++sessionGeneration_;
    session_.reset();
    // Forgotten so that a reload asks again for tiles that failed before.
    failedTiles_.clear();
    for (QNetworkReply* reply : std::as_const(replies_)) {
        // Without this, abort() would enter onTileFinished, which removes entries from replies_
        // while the loop walks it. That method also schedules the reply's deletion, so the loop
        // has to do it instead.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    replies_.clear();
    tileCache_.clear();
    // With no session source the map still becomes ready: markers and paths are drawn over the
    // grid, and layoutOverlays shows the failure note because session_ is empty.
    if (!tiles_.session) {
        loading_ = false;
        becomeReadyIfShown();
        layoutOverlays();
        update();
        return;
    }
    loading_ = true;
    scaledTiles_.clear();
    spinner_->start();
    layoutOverlays();
    update();
    const quint64 generation = sessionGeneration_;
    guarded(this, tiles_.session(), [this, generation](const std::optional<MapTileSession>& session) {
        // A later loadSession has taken over, and loading_ and the spinner now belong to it.
        if (generation != sessionGeneration_) return;
        loading_ = false;
        spinner_->stop();
        // An empty result means failure: session_ stays unset, which makes layoutOverlays show the
        // note with its retry button.
        session_ = session;
        // Needs loading_ to be false already, as it returns early while a load is under way.
        becomeReadyIfShown();
        layoutOverlays();
        // Asked for here too, because after a reload ready_ is already set and no fit runs that
        // would request tiles.
        requestVisibleTiles();
        update();
    });
}

// The user's camera survives a reload, as ready_ stays true and the first fit is not repeated.
void DesktopGoogleMapView::reloadSession() { loadSession(); }

// A one-way switch, tried when a session answers and on each show and resize; whichever completes
// the conditions last triggers the first fit.
void DesktopGoogleMapView::becomeReadyIfShown() {
    if (ready_ || loading_ || !isVisible() || width() <= 0 || height() <= 0) return;
    ready_ = true;
    fitToMarkers();
}

// Before ready_ the widget's size may not be final, so an early call is dropped;
// becomeReadyIfShown calls again later.
void DesktopGoogleMapView::fitToMarkers() {
    if (!ready_) return;
    std::vector<MapLatLng> positions;
    positions.reserve(markers_->size());
    for (const auto& [id, marker] : *markers_) positions.push_back({marker.latitude, marker.longitude});
    const MapCameraFit fit = MapBoundsCalculator::calculate(positions);
    // The camera's centre that puts `target` in the middle of the room the overlays leave.
    const auto shiftedIntoRoom = [this](const MapLatLng& target, double zoom) {
        // Equal insets on opposite sides cancel out and need no shift. With 200 at the bottom and
        // 0 elsewhere, the centre moves 100 pixels south, so the target appears 100 pixels above
        // the widget's middle, in the centre of the free room.
        const QMargins in = overlayInsets_;
        if (in.left() == in.right() && in.top() == in.bottom()) return target;
        const auto at = WebMercator::project(target, zoom);
        return WebMercator::unproject(
            {at.x - (in.left() - in.right()) / 2.0, at.y - (in.top() - in.bottom()) / 2.0}, zoom);
    };
    if (const auto* point = std::get_if<MapCameraFitPoint>(&fit)) {
        moveCamera(shiftedIntoRoom(point->target, point->zoom), point->zoom);
    } else if (const auto* bounds = std::get_if<MapCameraFitBounds>(&fit)) {
        // Fitted into the room the overlays leave, then shifted so that room's centre
        // is the bounds' centre.
        const QMargins in = overlayInsets_;
        // Insets larger than the widget would give a zero or negative room, so each side is held
        // to at least 1 pixel.
        const double roomW = std::max(1.0, double(width() - in.left() - in.right()));
        const double roomH = std::max(1.0, double(height() - in.top() - in.bottom()));
        const auto [centre, zoom] =
            WebMercator::fitBounds(bounds->southWest, bounds->northEast, roomW, roomH, kFitPadding, kMaxZoom);
        moveCamera(shiftedIntoRoom(centre, zoom), zoom);
    }
}

// The single place that sets the camera after construction. A centre or zoom that is not finite is
// ignored and the old camera stays.
void DesktopGoogleMapView::moveCamera(const MapLatLng& centre, double zoom) {
    if (!std::isfinite(centre.latitude) || !std::isfinite(centre.longitude) || !std::isfinite(zoom)) return;
    // Latitude is held to the projection's limit. Longitude is not wrapped, so a drag can run on
    // around the world; the tile code wraps its columns to match.
    centre_ = {std::clamp(centre.latitude, -WebMercator::kMaxLatitude, WebMercator::kMaxLatitude), centre.longitude};
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    placeMarkers();
    requestVisibleTiles();
    update();
    // Sent last, so listeners find the camera and the marker boxes already in their new places.
    Q_EMIT cameraMoved();
}

// Takes the distance from the centre in world pixels and adds half the widget's size, so centre_
// itself always lands in the middle.
QPointF DesktopGoogleMapView::toScreen(const MapLatLng& position) const {
    const auto centre = WebMercator::project(centre_, zoom_);
    const auto point = WebMercator::project(position, zoom_);
    return {point.x - centre.x + width() / 2.0, point.y - centre.y + height() / 2.0};
}

void DesktopGoogleMapView::syncMarkers() {
    // A box whose marker went is hidden and nameless at once, so nothing finds it by its
    // test id, and deleted later, as its own tap may have brought the new configuration.
    for (auto it = markerSlots_.begin(); it != markerSlots_.end();) {
        if (markers_->contains(it->first)) {
            ++it;
            continue;
        }
        for (QWidget* widget : {it->second.box.data(), it->second.content.data()}) {
            if (!widget) continue;
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        // erase returns the next entry, which keeps the loop valid while it removes.
        it = markerSlots_.erase(it);
    }
    for (const auto& [id, marker] : *markers_) {
        MarkerSlot& slot = markerSlots_[id];
        // The box is kept for as long as its id stays, so keyboard focus survives a new
        // configuration. The callback holds the id and not the marker, leaving tapMarker to look
        // up the current one.
        if (!slot.box) slot.box = new MapMarkerBox(id, [this, id = QString(id)] { tapMarker(id); }, this);
        auto* box = static_cast<MapMarkerBox*>(slot.box.data());
        box->setMarker(marker);
        // Size is compared along with look because the picture is rendered at that size. An empty
        // look never counts as unchanged, so such a marker is rebuilt at every sync.
        const QSize size = MapMarkerBox::markerBoxSize(marker);
        // Only a marker whose look changed gets a new widget and picture.
        if (slot.content && !marker.look.isEmpty() && marker.look == slot.look && size == slot.size) continue;
        // Gone at once, so a search of the button finds only the new widget; it is never
        // the sender of a tap (the button is).
        delete slot.content.data();
        slot.look = marker.look;
        slot.size = size;
        slot.picture = QPixmap();
        slot.pictureDirty = true;
        QWidget* content = marker.child ? marker.child(box) : nullptr;
        // An empty widget stands in when there is no child, so the slot has content and the next
        // sync can skip it.
        if (!content) content = new QWidget(box);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->setGeometry(QRect(QPoint(0, 0), size));
        // Stays hidden: it is a source for render() in paintMarkers, not something Qt paints
        // itself.
        content->hide();
        slot.content = content;
        // A picture that arrives later draws the marker again; its widget, being
        // hidden, hears of no repaint.
        for (NetworkPicture* picture : content->findChildren<NetworkPicture*>())
            connect(picture, &NetworkPicture::answered, this, [this, id = QString(id)] {
                // Looked up again by id, as the marker may have gone by the time its picture
                // answers.
                const auto found = markerSlots_.find(id);
                if (found == markerSlots_.end()) return;
                found->second.pictureDirty = true;
                update();
            });
    }
    placeMarkers();
    // Overlays stay above the markers.
    attribution_->raise();
    locationButton_->raise();
    failureNote_->raise();
}

void DesktopGoogleMapView::tapMarker(const QString& id) {
    const auto found = markers_->find(id);
    // The marker as it is now: the map may have been changed in place since.
    if (found == markers_->end() || !found->second.onTap) return;
    // A copy, because the callback may call setConfiguration and so destroy the marker that holds
    // the original while it is still running.
    const std::function<void()> tap = found->second.onTap;
    tap();
}

void DesktopGoogleMapView::placeMarkers() {
    for (auto& [id, slot] : markerSlots_) {
        QWidget* widget = slot.box;
        if (!widget) continue;
        const auto found = markers_->find(id);
        // The shared map may have lost this marker in place; its box is left alone until the next
        // syncMarkers.
        if (found == markers_->end()) continue;
        const DesktopMapMarker& marker = found->second;
        const QPointF point = toScreen({marker.latitude, marker.longitude});
        // The limit of 1e6 keeps far-off points from turning into huge integer widget coordinates.
        const bool drawable = std::isfinite(point.x()) && std::isfinite(point.y()) && std::abs(point.x()) < 1e6 &&
                              std::abs(point.y()) < 1e6;
        // A hidden box cannot be reached by Tab, and paintMarkers skips it too, so this one flag
        // governs both input and drawing.
        widget->setVisible(ready_ && drawable);
        if (drawable) widget->move(markerTopLeft(marker, point).toPoint());
    }
}

void DesktopGoogleMapView::paintMarkers(QPainter& painter) {
    const qreal ratio = std::max<qreal>(1, painter.device()->devicePixelRatioF());
    const QRect view = rect();
    for (auto& [id, slot] : markerSlots_) {
        // isVisibleTo asks whether the box would show if the map did, so rendering the map while
        // it is hidden still includes its markers.
        if (!slot.box || !slot.box->isVisibleTo(this)) continue;
        const QRect at = slot.box->geometry();
        if (!at.intersects(view)) continue;
        // Rendered again when marked dirty or when the screen's pixel ratio changed; otherwise a
        // frame just copies the stored picture.
        if (slot.pictureDirty || slot.picture.devicePixelRatio() != ratio) {
            // Sized in device pixels: a 40 by 50 marker at ratio 2 gets an 80 by 100 picture,
            // still drawn as 40 by 50.
            slot.picture = QPixmap(slot.size * ratio);
            slot.picture.setDevicePixelRatio(ratio);
            slot.picture.fill(Qt::transparent);
            // DrawChildren without the window background keeps the unpainted parts transparent.
            if (slot.content) slot.content->render(&slot.picture, QPoint(), QRegion(), QWidget::DrawChildren);
            slot.pictureDirty = false;
            ++markerPicturesDrawn_;
        }
        painter.drawPixmap(at.topLeft(), slot.picture);
    }
}

void DesktopGoogleMapView::layoutOverlays() {
    attribution_->adjustSize();
    attribution_->move(4, height() - attribution_->height() - 4);
    locationButton_->move(width() - locationButton_->width() - 12, height() - locationButton_->height() - 12);
    // No session after loading has ended counts as failure, including when there was no session
    // source at all.
    const bool failed = !loading_ && !session_;
    failureNote_->setVisible(failed);
    if (failed) {
        // Leaves 12 pixels free on each side: in a map 400 wide, a note that wants 500 gets 376
        // and starts at x 12.
        const QSize size = failureNote_->sizeHint().boundedTo(QSize(width() - 24, height() - 24));
        failureNote_->resize(size);
        failureNote_->move((width() - size.width()) / 2, 12);
    }
    locationButton_->setVisible(!loading_);
    attribution_->setVisible(session_.has_value());
    placeMarkers();
}

void DesktopGoogleMapView::updateAccessibleName() {
    setAccessibleName(locText(kMapPage, u"map_accessible_name"_s).replace(u"{}"_s, QString::number(markers_->size())));
}

// The whole tile level nearest the camera's zoom; the rest is made up by scaling. Zoom 12.4 uses
// level 12 drawn about 1.32 times larger, and 12.6 uses level 13 at about 0.76.
int DesktopGoogleMapView::tileZoom() const { return std::clamp(int(std::round(zoom_)), 0, int(kMaxZoom)); }

std::vector<DesktopGoogleMapView::TileKey> DesktopGoogleMapView::visibleTiles() const {
    std::vector<TileKey> keys;
    if (!session_ || width() <= 0 || height() <= 0) return keys;
    const int z = tileZoom();
    const double scale = std::exp2(zoom_ - z);
    const double tilePixels = WebMercator::kTileSize * scale;
    const auto centre = WebMercator::project(centre_, zoom_);
    const double left = centre.x - width() / 2.0;
    const double top = centre.y - height() / 2.0;
    const int count = 1 << z;
    // Floor, not truncation: a left edge slightly below 0 must give column -1, or the strip there
    // would get no tile.
    const int x0 = int(std::floor(left / tilePixels));
    const int x1 = int(std::floor((left + width()) / tilePixels));
    // Rows stop at the world's north and south edges, while columns run on, as the world repeats
    // sideways.
    const int y0 = std::max(0, int(std::floor(top / tilePixels)));
    const int y1 = std::min(count - 1, int(std::floor((top + height()) / tilePixels)));
    // Nearest the centre first.
    const double cx = centre.x / tilePixels;
    const double cy = centre.y / tilePixels;
    // Columns stay unwrapped, so one tile may be listed at several places when the world is
    // narrower than the widget. A row holds at most 64 of them.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1 && x - x0 < 64; ++x) keys.push_back({x, y, z});
    // The order matters to requestVisibleTiles, which stops at its request limit and so serves the
    // middle first. Adding 0.5 measures from each tile's centre.
    std::sort(keys.begin(), keys.end(), [cx, cy](const TileKey& a, const TileKey& b) {
        return std::hypot(a.x + 0.5 - cx, a.y + 0.5 - cy) < std::hypot(b.x + 0.5 - cx, b.y + 0.5 - cy);
    });
    return keys;
}

// Runs after camera moves, resizes, a new session and finished tiles, so repeated calls must be
// harmless: tiles that are cached, pending or failed are skipped. replies_ uses unwrapped columns
// to match the view, the caches use wrapped ones.
void DesktopGoogleMapView::requestVisibleTiles() {
    if (!session_ || (!tiles_.tileUrl && !tiles_.localTile)) return;
    const std::vector<TileKey> visible = visibleTiles();
    QSet<TileKey> wanted(visible.begin(), visible.end());
    // Tiles that left the view are not worth the wait.
    for (auto it = replies_.begin(); it != replies_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        QNetworkReply* reply = it.value();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        it = replies_.erase(it);
    }
    const int count = 1 << tileZoom();
    for (const TileKey& key : visible) {
        // The remaining tiles are picked up later, as onTileFinished calls back here when a
        // request ends.
        if (replies_.size() >= kMaxTileRequests) break;
        // The % operator keeps the sign, hence the added count: with 4 columns, -1 gives -1, then
        // 3, and 5 gives 1.
        const TileKey wrapped{((key.x % count) + count) % count, key.y, key.zoom};
        if (tileCache_.contains(wrapped) || replies_.contains(key) || failedTiles_.contains(wrapped)) continue;
        // Two copies of the world may both show this tile under different columns; one download
        // serves them both.
        bool sameTilePending = false;
        for (auto it = replies_.cbegin(); it != replies_.cend(); ++it) {
            const TileKey other{((it.key().x % count) + count) % count, it.key().y, it.key().zoom};
            if (other == wrapped) sameTilePending = true;
        }
        if (sameTilePending) continue;
        // Takes precedence over tileUrl and answers at once, so there is no reply to track. A tile
        // it cannot supply is marked failed, so later moves do not ask again.
        if (tiles_.localTile) {
            if (auto drawn = tiles_.localTile(*session_, wrapped.x, wrapped.y, wrapped.zoom))
                tileCache_.insert(wrapped, new QImage(std::move(*drawn)));
            else
                failedTiles_.insert(wrapped, true);
            continue;
        }
        const QUrl url = tiles_.tileUrl(*session_, wrapped.x, wrapped.y, wrapped.zoom);
        if (!url.isValid()) continue;
        QNetworkRequest request(url);
        request.setTransferTimeout(20'000);
        QNetworkReply* reply = network_->get(request);
        reply->setReadBufferSize(kMaxTileBytes);
        replies_.insert(key, reply);
        const quint64 generation = sessionGeneration_;
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, key, generation] { onTileFinished(reply, key, generation); });
    }
}

void DesktopGoogleMapView::onTileFinished(QNetworkReply* reply, TileKey key, quint64 generation) {
    reply->deleteLater();
    // Removes the entry only if it is still this reply, so another request under the same key is
    // not lost.
    if (replies_.value(key) == reply) replies_.remove(key);
    // Checked after the clean-up above, so a stale reply is still released.
    if (generation != sessionGeneration_) return;
    const int count = 1 << key.zoom;
    const TileKey wrapped{((key.x % count) + count) % count, key.y, key.zoom};
    // Becomes 0 when the reply carries no HTTP status; such a reply is accepted below if it
    // reports no error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A cancelled request says nothing about the tile, so it is neither cached nor marked failed
    // and can be asked for again.
    if (reply->error() == QNetworkReply::OperationCanceledError) return;
    QImage image;
    if (status == 200 || (status == 0 && reply->error() == QNetworkReply::NoError)) {
        const QByteArray bytes = reply->read(kMaxTileBytes);
        // Bytes that are not an image leave it null, so even a reply with status 200 can end in
        // the branches for failure.
        image.loadFromData(bytes);
    }
    if (!image.isNull()) {
        // The cache takes ownership and may drop the image on a later insert, so pointers to it
        // must not be kept.
        tileCache_.insert(wrapped, new QImage(std::move(image)));
        update();
    } else if (tiles_.sessionExpired && tiles_.sessionExpired(status)) {
        // The session ran out: a new one, behind the spinner.
        if (tiles_.invalidate) tiles_.invalidate();
        loadSession();
        // loadSession has cancelled the other requests and restarts them when the new session
        // arrives.
        return;
    } else {
        // Stays marked until the next loadSession, which prevents an endless loop of requests for
        // a broken tile.
        failedTiles_.insert(wrapped, true);
    }
    requestVisibleTiles();
}

void DesktopGoogleMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::kSurfaceGrey);
    const auto centre = WebMercator::project(centre_, zoom_);
    const double left = centre.x - width() / 2.0;
    const double top = centre.y - height() / 2.0;
    // The plain grid, fixed to the world so it moves with a drag.
    painter.setPen(QPen(KitColors::kBorder, 1));
    // Starts at the last grid line at or before the edge: with left at 100 the remainder is 36, so
    // lines fall at -36, 28, 92 and so on. A negative left gives a first line between 0 and 64.
    for (double x = -std::fmod(left, kGridStep); x < width(); x += kGridStep)
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    for (double y = -std::fmod(top, kGridStep); y < height(); y += kGridStep)
        painter.drawLine(QPointF(0, y), QPointF(width(), y));

    if (session_) {
        const int z = tileZoom();
        const int count = 1 << z;
        const double tilePixels = WebMercator::kTileSize * std::exp2(zoom_ - z);
        // Scaled once per tile size; a frame at the same zoom only copies pixels.
        const qreal ratio = std::max<qreal>(1, painter.device()->devicePixelRatioF());
        const int side = int(std::ceil(tilePixels * ratio));
        const std::vector<TileKey> visible = visibleTiles();
        // A new tile size makes every scaled copy useless. The second test limits memory on long
        // drags: with 12 tiles in view, the copies are dropped once there are more than 48.
        if (side != scaledSide_ || scaledTiles_.size() > qsizetype(visible.size()) * 4) {
            scaledTiles_.clear();
            scaledSide_ = side;
        }
        for (const TileKey& key : visible) {
            const TileKey wrapped{((key.x % count) + count) % count, key.y, key.zoom};
            auto scaled = scaledTiles_.constFind(wrapped);
            if (scaled == scaledTiles_.constEnd()) {
                const QImage* tile = tileCache_.object(wrapped);
                // A tile that has not arrived leaves the grid visible in its place.
                if (!tile) continue;
                QImage sized = tile->scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                sized.setDevicePixelRatio(ratio);  // sharp on high-density screens
                scaled = scaledTiles_.insert(wrapped, std::move(sized));
            }
            // The unwrapped column sets the position and the wrapped one the picture. Rounding
            // positions down and sizes up makes neighbours overlap slightly rather than leave a
            // seam.
            painter.drawImage(QPointF(std::floor(key.x * tilePixels - left), std::floor(key.y * tilePixels - top)),
                              *scaled);
        }
    }
    if (loading_ || !ready_) {
        // The spinner while a session is on its way.
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(width() / 2.0 - 25, height() / 2.0 - 25, 50, 50);
        painter.setPen(QPen(KitColors::kPrimary, 5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle
        // starting at the spinner's turn.
        painter.drawArc(ring.adjusted(4, 4, -4, -4), spinnerTurn_ * 16, 270 * 16);
        return;
    }
    paintPaths(painter, left, top);
    paintMarkers(painter);
}

// Draws all paths into one cached image in world pixels and copies that image each frame. It is
// rebuilt on a change of zoom or pixel ratio, on a new configuration, or when the view leaves the
// covered area.
void DesktopGoogleMapView::paintPaths(QPainter& painter, double left, double top) {
    if (polylines_->empty()) return;
    const qreal ratio = std::max<qreal>(1, painter.device()->devicePixelRatioF());
    const QRectF view(left, top, width(), height());
    if (!pathLayer_.valid || pathLayer_.zoom != zoom_ || pathLayer_.ratio != ratio ||
        !pathLayer_.covers.contains(view)) {
        // The view and a margin around it, so a drag redraws the paths only now and then,
        // cut to where the paths are; no margin where it would make a very large picture.
        QRectF drawn;
        for (const auto& [id, line] : *polylines_) {
            const double w = std::max(line.width, 0.5);
            for (const MapLatLng& p : line.points) {
                const auto pixel = WebMercator::project(p, zoom_);
                if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y)) continue;
                // The box around all points also holds the segments between them; the padding by
                // line width makes room for thickness and round ends.
                drawn |= QRectF(pixel.x - w, pixel.y - w, 2 * w, 2 * w);
            }
        }
        constexpr double kMargin = 192;
        constexpr double kMaxLayerPixels = 8.5e6;
        // At 800 by 600 and ratio 1 this is 1184 times 984, about 1.2 million, so the margin
        // stays. At ratio 3 it is about 10.5 million, over the limit, and the margin is dropped.
        const double layerPixels = (width() + 2 * kMargin) * (height() + 2 * kMargin) * ratio * ratio;
        const double margin = layerPixels > kMaxLayerPixels ? 0 : kMargin;
        const QRectF covers = view.adjusted(-margin, -margin, margin, margin);
        QRectF world = covers & drawn;
        // Whole world pixels, so the paths sit on the tiles as a direct drawing would.
        world = QRectF(QPointF(std::floor(world.left()), std::floor(world.top())),
                       QPointF(std::ceil(world.right()), std::ceil(world.bottom())));
        // Records the whole area examined, not just the part with paths, so a view without any
        // path also counts as covered.
        pathLayer_.covers = covers;
        pathLayer_.zoom = zoom_;
        pathLayer_.ratio = ratio;
        pathLayer_.valid = true;
        pathLayer_.world = world;
        pathLayer_.image = QImage();
        // The layer is already marked valid with a null image, so later frames do not repeat the
        // search while the view stays inside covers.
        if (world.isEmpty()) return;
        const QSize pixels(int(std::ceil(world.width() * ratio)), int(std::ceil(world.height() * ratio)));
        pathLayer_.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        pathLayer_.image.setDevicePixelRatio(ratio);
        pathLayer_.image.fill(Qt::transparent);
        QPainter layer(&pathLayer_.image);
        layer.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QPointF(0, 0), world.size());
        for (const auto& [id, line] : *polylines_) {
            if (line.points.size() < 2) continue;
            const double w = std::max(line.width, 0.5);
            // The clip area grows by the line width, so a dash running just outside the image
            // still paints the part of its thickness that reaches in.
            const std::vector<QLineF> dashes =
                mapDashes(line.points, zoom_, world.left(), world.top(), area.adjusted(-w, -w, w, w));
            if (dashes.empty()) continue;
            layer.setPen(QPen(line.color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            layer.drawLines(dashes.data(), int(dashes.size()));
        }
    }
    if (!pathLayer_.image.isNull())
        painter.drawImage(QPointF(pathLayer_.world.left() - left, pathLayer_.world.top() - top), pathLayer_.image);
}

void DesktopGoogleMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Comes before layoutOverlays, as the marker boxes are shown only once ready_ is set.
    becomeReadyIfShown();
    layoutOverlays();
    requestVisibleTiles();
}

void DesktopGoogleMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    becomeReadyIfShown();
    layoutOverlays();
}

void DesktopGoogleMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Holding a value marks a press in progress; moves and releases without one are not treated as
    // a drag or tap.
    pressAt_ = event->position();
    lastDragAt_ = event->position();
    dragged_ = false;
    setFocus(Qt::MouseFocusReason);
}

void DesktopGoogleMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const QPointF delta = event->position() - lastDragAt_;
    // Under 4 pixels of combined movement the press still counts as a tap: (2, 1) does, (3, 1)
    // starts a drag. lastDragAt_ is untouched until then, so the first move makes up those pixels.
    if (!dragged_ && (event->position() - *pressAt_).manhattanLength() < 4) return;
    dragged_ = true;
    lastDragAt_ = event->position();
    const auto centre = WebMercator::project(centre_, zoom_);
    // The centre moves against the pointer, which makes the map follow it.
    moveCamera(WebMercator::unproject({centre.x - delta.x(), centre.y - delta.y()}, zoom_), zoom_);
}

void DesktopGoogleMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return QWidget::mouseReleaseEvent(event);
    // Cleared before the callback runs, so the press is already over if that changes the map.
    pressAt_.reset();
    if (!dragged_ && onTap_) onTap_();
}

void DesktopGoogleMapView::zoomAbout(QPointF anchor, double newZoom) {
    // Limited before the maths, not just in moveCamera: otherwise the centre would be worked out
    // for a zoom that is never reached and the map would slide at the limits.
    newZoom = std::clamp(newZoom, kMinZoom, kMaxZoom);
    // The world point under the anchor stays under it.
    const auto centre = WebMercator::project(centre_, zoom_);
    const WebMercator::Pixel under{centre.x + anchor.x() - width() / 2.0, centre.y + anchor.y() - height() / 2.0};
    const MapLatLng anchored = WebMercator::unproject(under, zoom_);
    // In a map 400 wide with centre.x 1000 and the anchor at 300, the point under it is 1100. One
    // level closer it is 2200, so the new centre is 2200 - 300 + 200 = 2100, and the point shows
    // at 300 again.
    const auto after = WebMercator::project(anchored, newZoom);
    moveCamera(
        WebMercator::unproject({after.x - anchor.x() + width() / 2.0, after.y - anchor.y() + height() / 2.0}, newZoom),
        newZoom);
}

void DesktopGoogleMapView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch reports 120, which makes one step and half a zoom level; finer devices
    // give fractions of it.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoomAbout(event->position(), zoom_ + steps * 0.5);
    event->accept();
}

void DesktopGoogleMapView::keyPressEvent(QKeyEvent* event) {
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    // Keys zoom about the pointer while it is over the map, and about the middle otherwise.
    const QPointF anchor = rect().contains(pointer.toPoint()) ? pointer : QPointF(width() / 2.0, height() / 2.0);
    const auto pan = [this](double dx, double dy) {
        const auto centre = WebMercator::project(centre_, zoom_);
        moveCamera(WebMercator::unproject({centre.x + dx, centre.y + dy}, zoom_), zoom_);
    };
    switch (event->key()) {
    case Qt::Key_Left: pan(-kKeyPanPixels, 0); break;
    case Qt::Key_Right: pan(kKeyPanPixels, 0); break;
    case Qt::Key_Up: pan(0, -kKeyPanPixels); break;
    case Qt::Key_Down: pan(0, kKeyPanPixels); break;
    case Qt::Key_Plus:
    // The equals key counts as plus, since on many keyboards plus needs Shift on that same key.
    case Qt::Key_Equal: zoomAbout(anchor, zoom_ + 1); break;
    case Qt::Key_Minus: zoomAbout(anchor, zoom_ - 1); break;
    case Qt::Key_Home: fitToMarkers(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the focused map does what a tap does.
        if (!onTap_) return QWidget::keyPressEvent(event);
        onTap_();
        break;
    // Keys not used here go to the base class, which leaves them for the parent widget.
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}
