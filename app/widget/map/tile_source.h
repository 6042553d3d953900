#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// A session of the tile server, as a map needs it.
struct MapTileSession {
    QString token;
    int tileSize = 256;
};

// Where a map gets its tiles; made by the roots over the tile service, since a widget
// takes no service. An empty source, or a session of none, leaves the map on its grid.
struct TileSource {
    // A usable session, or none when none can be had (no server, refused, no network).
    std::function<QCoro::Task<std::optional<MapTileSession>>()> session;
    // Forgets the current session, so the next `session` asks for a new one.
    std::function<void()> invalidate;
    // Whether a tile's HTTP status (0 without one) means the session has run out.
    std::function<bool(int status)> sessionExpired;
    // The address of one tile.
    std::function<QUrl(const MapTileSession&, int x, int y, int zoom)> tileUrl;
    // Tiles the source draws itself instead of fetching them (previews); none fetches.
    std::function<std::optional<QImage>(const MapTileSession&, int x, int y, int zoom)> localTile;
};
