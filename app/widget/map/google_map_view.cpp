/*
 * Shows picture markers on the tile surface and opens one tooltip bubble above a tapped marker.
 * The markers live here by value; each configuration turns them into a new map of boxes for the
 * surface, and a tap comes back as an id that is looked up in the current markers. The open bubble
 * is tracked by its marker's id and its widget: a tap sets both, hiding clears both. A tap on the
 * map, a camera move, another tooltip or the loss of its marker closes it.
 */
#include "app/widget/map/google_map_view.h"

#include "app/widget/theme/kit_colors.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The dark rounded bubble around a marker's tooltip.
class MapTooltipBubble : public QWidget {
public:
    explicit MapTooltipBubble(QWidget* parent) : QWidget(parent) {
        setObjectName(u"tid_map_tooltip"_s);
        setFixedWidth(GoogleMapView::kBubbleWidth);
        // Light text on the dark bubble; what the tooltip shows inherits it.
        QPalette light = palette();
        light.setColor(QPalette::WindowText, KitColors::kOnColour);
        light.setColor(QPalette::Text, KitColors::kOnColour);
        setPalette(light);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kTextInk, 0.94));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

GoogleMapView::GoogleMapView(TileSource tiles, MapLatLng initialPosition, GoogleMapMarkers markers,
                             std::shared_ptr<DesktopMapPolylines> polylines, std::function<void()> onTap,
                             QWidget* parent)
    : QWidget(parent), markers_(std::move(markers)), onTap_(std::move(onTap)) {
    setObjectName(u"tid_google_map"_s);
    surface_ = new DesktopGoogleMapView(
        std::move(tiles), initialPosition, surfaceMarkers(), std::move(polylines),
        [this] {
            hideTooltip();
            if (onTap_) onTap_();
        },
        this);
    setFocusProxy(surface_);
    // The bubble is placed in widget pixels and does not follow the map, so a moving camera closes
    // it.
    connect(surface_, &DesktopGoogleMapView::cameraMoved, this, &GoogleMapView::hideTooltip);
}

void GoogleMapView::setConfiguration(GoogleMapMarkers markers, std::shared_ptr<DesktopMapPolylines> polylines) {
    markers_ = std::move(markers);
    if (selected_ && !markers_.contains(*selected_)) hideTooltip();
    surface_->setConfiguration(surfaceMarkers(), std::move(polylines));
}

std::shared_ptr<DesktopMapMarkers> GoogleMapView::surfaceMarkers() {
    // A fresh map each time: the markers are the view's own copies.
    auto converted = std::make_shared<DesktopMapMarkers>();
    for (const auto& [id, marker] : markers_) {
        DesktopMapMarker box;
        box.id = id;
        box.latitude = marker.position.latitude;
        box.longitude = marker.position.longitude;
        // An icon with a zero or negative side gets a 32×32 box, so the marker still has an area
        // to tap.
        const QSizeF size = marker.icon.logicalSize.isEmpty() ? QSizeF(32, 32) : marker.icon.logicalSize;
        box.width = size.width();
        box.height = size.height();
        // The anchor's side of the picture sits on the position.
        const QPointF anchor = marker.anchor;
        // The surface knows sides, not fractions, so each axis is rounded to one of three: the
        // default anchor (0.5, 1.0) gives AlignHCenter and AlignBottom, and the box stands above
        // the position.
        const Qt::Alignment horizontal =
            anchor.x() < 0.25 ? Qt::AlignLeft : (anchor.x() > 0.75 ? Qt::AlignRight : Qt::AlignHCenter);
        const Qt::Alignment vertical =
            anchor.y() < 0.25 ? Qt::AlignTop : (anchor.y() > 0.75 ? Qt::AlignBottom : Qt::AlignVCenter);
        box.alignment = horizontal | vertical;
        const MarkerBitmap icon = marker.icon;
        // The same picture again keeps the one already drawn.
        box.look = QString::number(qHash(icon.png), 16) + u'|' + QString::number(icon.pixelRatio);
        box.child = [icon](QWidget* parent) -> QWidget* {
            auto* label = new QLabel(parent);
            QPixmap pixmap;
            if (pixmap.loadFromData(icon.png, "PNG")) {
                pixmap.setDevicePixelRatio(icon.pixelRatio > 0 ? icon.pixelRatio : 1);
                label->setPixmap(pixmap);
            }
            label->setAlignment(Qt::AlignCenter);
            return label;
        };
        box.onTap = [this, id = QString(id)] { onMarkerTapped(id); };
        box.accessibleName = marker.accessibleName;
        converted->emplace(id, std::move(box));
    }
    return converted;
}

void GoogleMapView::onMarkerTapped(const QString& id) {
    const auto found = markers_.find(id);
    if (found == markers_.end()) return;
    // A copy, because the handler may call `setConfiguration`, which replaces the markers and
    // would destroy the function while it runs.
    const std::function<void()> ownTap = found->second.onTap;
    if (found->second.tooltip && surface_->isReady()) {
        hideTooltip();
        selected_ = id;
        auto* bubble = new MapTooltipBubble(this);
        if (QWidget* content = found->second.tooltip(bubble)) bubble->layout()->addWidget(content);
        bubble_ = bubble;
        placeBubble();
        bubble->show();
        bubble->raise();
    }
    if (ownTap) ownTap();
}

void GoogleMapView::placeBubble() {
    if (!bubble_ || !selected_) return;
    const auto found = markers_.find(*selected_);
    if (found == markers_.end()) return;
    bubble_->adjustSize();
    const QPointF point = surface_->mapTo(this, surface_->toScreen(found->second.position).toPoint());
    // The bubble's bottom centre sits 8 px above the marker's point; near an edge it
    // slides along, so it is never cut off at the side.
    const int left = int(point.x() - kBubbleWidth / 2.0);
    // Held at 0 so the clamp's bounds stay in order in a view narrower than the bubble. In a view
    // 800 wide the limit is 480: a marker at x 700 asks for 540 and gets 480, one at 100 asks for
    // -60 and gets 0.
    const int maxLeft = std::max(0, width() - kBubbleWidth);
    bubble_->move(std::clamp(left, 0, maxLeft), int(point.y() - kBubbleGap - bubble_->height()));
}

void GoogleMapView::hideTooltip() {
    if (!selected_) return;
    selected_.reset();
    // Deleted later, since the call may come from an event of the bubble's own content.
    if (bubble_) bubble_->deleteLater();
    bubble_ = nullptr;
}

void GoogleMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The surface is resized first, because `placeBubble` asks it where the marker is now drawn.
    surface_->setGeometry(rect());
    placeBubble();
}
