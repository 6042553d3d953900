#pragma once

#include "app/model/heartbeat/map_lat_lng.h"
#include "app/widget/map/tile_source.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QToolButton;
class ProgressButton;

// One marker of the map: a widget built for it and its box. The alignment names the side
// of the box that sits on the point (AlignBottom | AlignHCenter: the box stands above
// it; AlignCenter: centred on it). The map draws the widget once into a picture and
// paints every marker's picture in its own frame; the box stays as the marker's
// focusable, named button. `look` says what the widget shows: a marker handed again
// under the same id and look keeps its picture (an empty look is always drawn anew).
struct DesktopMapMarker {
    QString id;
    double latitude = 0;
    double longitude = 0;
    std::function<QWidget*(QWidget* parent)> child;
    double width = 40;
    double height = 40;
    Qt::Alignment alignment = Qt::AlignCenter;
    std::function<void()> onTap;
    QString accessibleName;  // what assistive tools read; the id when empty
    QString look;
};

struct DesktopMapPolyline {
    QString id;
    std::vector<MapLatLng> points;
    QColor color;
    double width = 4;
};

using DesktopMapMarkers = std::map<QString, DesktopMapMarker>;
using DesktopMapPolylines = std::map<QString, DesktopMapPolyline>;

// The desktop map: web-mercator road-map tiles from the tile server under dotted paths
// and the markers' pictures, a "Google Maps" attribution and a button that fits the camera to
// the markers. Without tiles (no server, refused) it draws the same markers and paths
// over a plain grid with a note and Retry, so positions and paths still read. The
// marker and path maps are the caller's own: handing the same map again redraws what
// it holds now without moving the camera; a new map whose markers moved refits it.
class DesktopGoogleMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInitialZoom = 16;
    static constexpr double kFitPadding = 40;
    static constexpr int kMaxTileRequests = 6;
    static constexpr int kTileCacheTiles = 384;
    static constexpr double kMinZoom = 2;
    static constexpr double kMaxZoom = 21;

    DesktopGoogleMapView(TileSource tiles, MapLatLng initialPosition, std::shared_ptr<DesktopMapMarkers> markers,
                         std::shared_ptr<DesktopMapPolylines> polylines, std::function<void()> onTap = {},
                         QWidget* parent = nullptr);
    ~DesktopGoogleMapView() override;

    // A new configuration; the camera refits when `markerPositionsChanged` says so.
    void setConfiguration(std::shared_ptr<DesktopMapMarkers> markers, std::shared_ptr<DesktopMapPolylines> polylines);
    // True when the maps differ in size or keys, or a marker's position differs (NaN
    // differs from everything).
    static bool markerPositionsChanged(const DesktopMapMarkers& before, const DesktopMapMarkers& after);

    // The location button's action: fits the camera to the markers once the map is ready.
    void fitToMarkers();
    // Room the caller's own overlays take at the map's edges (selectors at the top): a
    // fit keeps the markers out of it, on top of the usual padding.
    void setOverlayInsets(QMargins insets);
    QMargins overlayInsets() const { return overlayInsets_; }
    // Loads a session again (Retry).
    void reloadSession();

    MapLatLng centre() const { return centre_; }
    double zoom() const { return zoom_; }
    bool isReady() const { return ready_; }
    bool isLoadingSession() const { return loading_; }
    bool hasTiles() const { return session_.has_value(); }
    int pendingTileRequests() const { return int(replies_.size()); }
    int cachedTiles() const { return tileCache_.size(); }
    // How many marker pictures were drawn from their widgets so far.
    int markerPicturesDrawn() const { return markerPicturesDrawn_; }
    // Moves the camera (tests and the keys).
    void moveCamera(const MapLatLng& centre, double zoom);
    // Where a position is drawn in the widget.
    QPointF toScreen(const MapLatLng& position) const;

Q_SIGNALS:
    void cameraMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TileKey {
        int x = 0;
        int y = 0;
        int zoom = 0;
        friend bool operator==(const TileKey&, const TileKey&) = default;
    };
    friend size_t qHash(const TileKey& key, size_t seed) { return qHashMulti(seed, key.x, key.y, key.zoom); }

    // A marker's button, its widget (hidden: only its picture is shown) and the picture.
    struct MarkerSlot {
        QPointer<QWidget> box;
        QPointer<QWidget> content;
        QString look;
        QSize size;
        QPixmap picture;
        bool pictureDirty = true;
    };
    // The paths drawn once for a zoom over the view and a margin around it, so frames at
    // the same zoom (a drag, a tile arriving, the focus moving) only copy them.
    struct PathLayer {
        QImage image;
        QRectF covers;  // the world pixels it stands for at `zoom` (view and margin)
        QRectF world;   // the part of them the picture holds: where paths are
        double zoom = -1;
        qreal ratio = 1;
        bool valid = false;
    };

    void loadSession();
    void becomeReadyIfShown();
    void syncMarkers();
    void placeMarkers();
    void tapMarker(const QString& id);
    void paintMarkers(QPainter& painter);
    void paintPaths(QPainter& painter, double left, double top);
    void layoutOverlays();
    void updateAccessibleName();
    void zoomAbout(QPointF anchor, double newZoom);
    void requestVisibleTiles();
    void onTileFinished(QNetworkReply* reply, TileKey key, quint64 generation);
    int tileZoom() const;
    std::vector<TileKey> visibleTiles() const;

    TileSource tiles_;
    MapLatLng centre_;
    double zoom_ = kInitialZoom;
    std::shared_ptr<DesktopMapMarkers> markers_;
    std::shared_ptr<DesktopMapPolylines> polylines_;
    std::function<void()> onTap_;
    std::optional<MapTileSession> session_;
    bool loading_ = false;
    bool ready_ = false;
    quint64 sessionGeneration_ = 0;
    QNetworkAccessManager* network_ = nullptr;
    QHash<TileKey, QNetworkReply*> replies_;
    QHash<TileKey, bool> failedTiles_;
    QCache<TileKey, QImage> tileCache_;
    // The visible tiles at the current tile size, so a frame only copies them.
    QHash<TileKey, QImage> scaledTiles_;
    int scaledSide_ = 0;
    std::map<QString, MarkerSlot> markerSlots_;
    int markerPicturesDrawn_ = 0;
    PathLayer pathLayer_;
    QMargins overlayInsets_;
    QLabel* attribution_ = nullptr;
    QToolButton* locationButton_ = nullptr;
    QWidget* failureNote_ = nullptr;
    ProgressButton* retryButton_ = nullptr;
    std::optional<QPointF> pressAt_;
    QPointF lastDragAt_;
    bool dragged_ = false;
    int spinnerTurn_ = 0;
    QTimer* spinner_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
