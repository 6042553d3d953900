#include "app/root/map_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/google_map_tile_service.h"

namespace {

// A coroutine of its own with the service as a parameter: a capturing lambda's state
// would go with the map while the request still runs.
QCoro::Task<std::optional<MapTileSession>> mapRoutesSession(GoogleMapTileService* service) {
    const GoogleTileSessionResult result = co_await service->getSession();
    if (!result) co_return std::nullopt;
    co_return MapTileSession{result.session->session, int(result.session->tileWidth)};
}

}  // namespace

TileSource MapRoutes::tileSource(GlobalsProvider& container) {
    GoogleMapTileService& service = container.googleMapTileService();
    TileSource source;
    // The service lives as long as the container, which outlives every map in it.
    source.session = [&service] { return mapRoutesSession(&service); };
    source.invalidate = [&service] { service.invalidateSession(); };
    source.sessionExpired = [](int status) {
        return GoogleMapTileService::classifyResponse(status).action == GoogleTileErrorAction::sessionExpired;
    };
    source.tileUrl = [&service](const MapTileSession& session, int x, int y, int zoom) {
        GoogleTileSession tileSession;
        tileSession.session = session.token;
        return service.tileUrl(tileSession, x, y, zoom);
    };
    return source;
}

DesktopGoogleMapView* MapRoutes::makeDesktopMap(GlobalsProvider& container, MapLatLng initialPosition,
                                                std::shared_ptr<DesktopMapMarkers> markers,
                                                std::shared_ptr<DesktopMapPolylines> polylines,
                                                std::function<void()> onTap, QWidget* parent) {
    return new DesktopGoogleMapView(tileSource(container), initialPosition, std::move(markers), std::move(polylines),
                                    std::move(onTap), parent);
}
