#pragma once

#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/map/widget_marker_renderer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

// One marker of the web edition's map: a picture rendered by `WidgetMarkerRenderer`,
// the point of the picture that sits on the position (fractions of its size), its own
// tap, and what its bubble shows when tapped (none: no bubble).
struct GoogleMapMarker {
    QString id;
    MapLatLng position;
    MarkerBitmap icon;
    QPointF anchor{0.5, 1.0};
    std::function<void()> onTap;
    std::function<QWidget*(QWidget* parent)> tooltip;
    QString accessibleName;  // what assistive tools read; the id when empty
};

using GoogleMapMarkers = std::map<QString, GoogleMapMarker>;

// The web edition's map: the same tile surface as the desktop's, with picture markers
// copied when configured, and a dark bubble 320 wide above a tapped marker that any
// tap on the map or move of the camera closes.
class GoogleMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBubbleWidth = 320;
    static constexpr int kBubbleGap = 8;

    GoogleMapView(TileSource tiles, MapLatLng initialPosition, GoogleMapMarkers markers,
                  std::shared_ptr<DesktopMapPolylines> polylines = nullptr, std::function<void()> onTap = {},
                  QWidget* parent = nullptr);

    void setConfiguration(GoogleMapMarkers markers, std::shared_ptr<DesktopMapPolylines> polylines = nullptr);
    DesktopGoogleMapView& surface() { return *surface_; }
    // The marker whose bubble is open, if any.
    std::optional<QString> selectedMarker() const { return selected_; }
    QWidget* bubble() const { return bubble_; }
    void hideTooltip();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<DesktopMapMarkers> surfaceMarkers();
    void onMarkerTapped(const QString& id);
    void placeBubble();

    GoogleMapMarkers markers_;
    std::function<void()> onTap_;
    DesktopGoogleMapView* surface_ = nullptr;
    QPointer<QWidget> bubble_;
    std::optional<QString> selected_;
};
