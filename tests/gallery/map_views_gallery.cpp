/*
 * Shows two map widgets over streets painted in code, so no tile server is needed. A tile source
 * that paints, one with nothing set and one whose session never arrives give the desktop map its
 * drawn, tileless and loading states. The markers and the path lie around one centre and share
 * coordinates, so they line up on both widgets. The desktop map gets its pins as widget factories,
 * the web edition as PNG bytes, and both come from the same pin class.
 */
#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/map/google_map_view.h"
#include "platform/core/callback_awaiter.h"
#include "tests/gallery/gallery_registry.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A round marker with the child's initial.
class MapGalleryPin : public QWidget {
public:
    MapGalleryPin(QString initial, QColor colour, QWidget* parent)
        : QWidget(parent), initial_(std::move(initial)), colour_(colour) {}

protected:
    // Sizes follow the widget, and half the height becomes the font's pixel size: 18 for a pin of
    // 36. QFont needs a pixel size above zero, so a pin must be at least 2 pixels high.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(colour_);
        // The 3 pixel pen is centred on the outline and reaches 1.5 pixels beyond it. The inset of
        // 2 keeps that ring inside the widget, where it would otherwise be clipped.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(height() / 2);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QString initial_;
    QColor colour_;
};

// A made-up road map: blocks, a few streets and a river, continuous across tiles.
QImage mapGalleryTile(int x, int y, int zoom) {
    // The side of 256 has to match the tile size given in the MapTileSession values below.
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    const double step = 64;
    painter.setPen(QPen(Qt::white, 6));
    // Runs up to and including 256, so streets also lie on the tile's edges. Half of such a street
    // is clipped, and the neighbouring tile draws the other 3 of its 6 pixels.
    for (double i = 0; i <= 256; i += step) {
        painter.drawLine(QPointF(i, 0), QPointF(i, 256));
        painter.drawLine(QPointF(0, i), QPointF(256, i));
    }
    painter.setPen(QPen(QColor(0xFF, 0xD6, 0x8A), 10));
    // The test uses x but not y, so a wide street appears in every tile of a column and runs on
    // without gaps. With x = 4 and zoom = 2 the sum is 6, which divides by 3, so it is drawn. The
    // next line does the same for rows with y.
    if ((x + zoom) % 3 == 0) painter.drawLine(QPointF(128, 0), QPointF(128, 256));
    if ((y + zoom) % 2 == 0) painter.drawLine(QPointF(0, 192), QPointF(256, 192));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC8, 0xE6, 0xC9));
    // Scatters green blocks by position: tile (1, 1) gives 10 and gets one, tile (1, 0) gives 7
    // and does not. The square spans 70 to 122, which keeps it clear of the streets at 64 and 128.
    if ((x * 7 + y * 3) % 5 == 0) painter.drawRect(QRectF(70, 70, 52, 52));
    painter.setBrush(QColor(0xAA, 0xD3, 0xDF));
    QPainterPath river;
    // The river meets the left and right edges at the same heights, 40 to 60 in even rows and 50
    // to 70 in odd ones. The offset and the test for drawing depend on the row and not on x, so
    // neighbouring tiles join.
    river.moveTo(0, 40 + (y % 2) * 10);
    river.cubicTo(80, 20, 170, 90, 256, 40 + (y % 2) * 10);
    river.lineTo(256, 60 + (y % 2) * 10);
    river.cubicTo(170, 110, 80, 40, 0, 60 + (y % 2) * 10);
    if ((y + zoom) % 4 == 1) painter.drawPath(river);
    return tile;
}

std::shared_ptr<DesktopMapMarkers> mapGalleryMarkers() {
    auto markers = std::make_shared<DesktopMapMarkers>();
    // The position of mia is also the last point of the path in mapGalleryPaths(), and that of leo
    // its first; move them together or the line no longer ends at the pins.
    const struct {
        const char* id;
        const char* initial;
        double lat;
        double lon;
        QColor colour;
    } pins[] = {{"mia", "M", 52.5200, 13.4050, QColor(0x00, 0x70, 0xBA)},
                {"leo", "L", 52.5165, 13.3890, QColor(0xD8, 0x1B, 0x5A)},
                {"ava", "A", 52.5240, 13.4120, QColor(0x15, 0x80, 0x3D)}};
    for (const auto& pin : pins) {
        DesktopMapMarker marker;
        marker.id = QString::fromLatin1(pin.id);
        marker.latitude = pin.lat;
        marker.longitude = pin.lon;
        marker.width = 36;
        marker.height = 36;
        // The factory below outlives this loop and its local array, so it captures its own copies
        // of the initial and colour, not a reference to pin.
        const QString initial = QString::fromLatin1(pin.initial);
        const QColor colour = pin.colour;
        marker.child = [initial, colour](QWidget* parent) { return new MapGalleryPin(initial, colour, parent); };
        marker.onTap = [] {};
        markers->emplace(marker.id, marker);
    }
    return markers;
}

std::shared_ptr<DesktopMapPolylines> mapGalleryPaths() {
    auto paths = std::make_shared<DesktopMapPolylines>();
    DesktopMapPolyline walk;
    walk.id = u"mia"_s;
    walk.color = QColor(0x00, 0x70, 0xBA);
    walk.width = 4;
    walk.points = {{52.5165, 13.3890}, {52.5180, 13.3950}, {52.5172, 13.4000}, {52.5200, 13.4050}};
    paths->emplace(walk.id, walk);
    return paths;
}

// The lambda drops the callback it is handed, so nothing resumes the coroutine and the map stays
// in its loading state. The co_return supplies the result type but is not reached.
QCoro::Task<std::optional<MapTileSession>> mapGalleryNeverAnswers() {
    // Stays on its way, as a slow server does (the gallery process ends first).
    co_await platform::awaitCallback<bool>([](std::function<void(bool)>) {});
    co_return std::nullopt;
}

// Without paths the view gets a null pointer, not an empty set of lines.
QWidget* mapGalleryView(TileSource source, bool withPaths = true) {
    auto* view = new DesktopGoogleMapView(std::move(source), {52.52, 13.40}, mapGalleryMarkers(),
                                          withPaths ? mapGalleryPaths() : nullptr);
    view->setFixedSize(460, 300);
    return view;
}

// The pin as the marker renderer would give it: PNG bytes.
MarkerBitmap mapGalleryBitmap(const QString& initial, QColor colour) {
    MapGalleryPin pin(initial, colour, nullptr);
    pin.resize(36, 36);
    // An alpha channel and a transparent fill leave the corners around the round pin clear.
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The default flags would also draw the widget's window background and fill those corners, so
    // only DrawChildren is passed.
    pin.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png, QSizeF(36, 36), 1};
}

QWidget* mapGalleryBubble() {
    GoogleMapMarkers markers;
    GoogleMapMarker mia;
    mia.id = u"mia"_s;
    mia.position = {52.5200, 13.4050};
    mia.icon = mapGalleryBitmap(u"M"_s, QColor(0x00, 0x70, 0xBA));
    mia.anchor = {0.5, 0.5};
    mia.tooltip = [](QWidget* parent) {
        auto* text = new QLabel(u"Mia · Unter den Linden 1, Berlin\n2 min ago"_s, parent);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(palette);
        return text;
    };
    markers.emplace(mia.id, mia);
    // Copied once mia is complete, so the anchor and tooltip carry over and only the id, position
    // and icon are replaced.
    GoogleMapMarker leo = mia;
    leo.id = u"leo"_s;
    leo.position = {52.5165, 13.3890};
    leo.icon = mapGalleryBitmap(u"L"_s, QColor(0xD8, 0x1B, 0x5A));
    markers.emplace(leo.id, leo);
    TileSource fake;
    fake.session = []() -> QCoro::Task<std::optional<MapTileSession>> { co_return MapTileSession{u"gallery"_s, 256}; };
    fake.localTile = [](const MapTileSession&, int x, int y, int zoom) -> std::optional<QImage> {
        return mapGalleryTile(x, y, zoom);
    };
    auto* view = new GoogleMapView(fake, {52.52, 13.40}, markers, mapGalleryPaths());
    view->setFixedSize(460, 300);
    // Opened once the map is shown and ready, as a tap would.
    QTimer::singleShot(0, view, [view] {
        if (auto* pin = view->surface().findChild<QAbstractButton*>(u"tid_map_marker_mia"_s)) pin->click();
    });
    return view;
}

QWidget* buildMapViewsGalleryPage() {
    TileSource fake;
    fake.session = []() -> QCoro::Task<std::optional<MapTileSession>> { co_return MapTileSession{u"gallery"_s, 256}; };
    fake.localTile = [](const MapTileSession&, int x, int y, int zoom) -> std::optional<QImage> {
        return mapGalleryTile(x, y, zoom);
    };
    TileSource loading;
    // Only the session is set, as the wait for it never ends and no tile is asked for through it.
    loading.session = [] { return mapGalleryNeverAnswers(); };
    return gallery::page(
        {gallery::section(u"Desktop map"_s, {{u"tiles, markers and a path"_s, mapGalleryView(fake)}}),
         gallery::section(u"Desktop map without tiles"_s, {{u"no tile server"_s, mapGalleryView(TileSource{})},
                                                           {u"loading"_s, mapGalleryView(loading, false)}}),
         gallery::section(u"Web edition map"_s, {{u"a marker's bubble"_s, mapGalleryBubble()}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(map_views, buildMapViewsGalleryPage)
