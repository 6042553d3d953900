#pragma once

#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/map/tile_source.h"

class GlobalsProvider;
class QWidget;

// The maps' tile source over the container's tile service, and the desktop map built
// with it. The location screens make their maps here.
namespace MapRoutes {

TileSource tileSource(GlobalsProvider& container);
DesktopGoogleMapView* makeDesktopMap(GlobalsProvider& container, MapLatLng initialPosition,
                                     std::shared_ptr<DesktopMapMarkers> markers,
                                     std::shared_ptr<DesktopMapPolylines> polylines, std::function<void()> onTap,
                                     QWidget* parent);

}  // namespace MapRoutes
