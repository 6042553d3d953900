/*
 * Brings a coordinate pair into the map's ranges, so a longitude of 190 comes out as -170.
 */
#include "app/model/heartbeat/map_lat_lng.h"

#include <algorithm>
#include <cmath>

MapLatLng MapLatLng::clampedAndWrapped(double latitude, double longitude) {
    const double lat = std::clamp(latitude, -90.0, 90.0);
    double lon = std::fmod(longitude + 180.0, 360.0);
    // fmod keeps the sign of its first argument: -190 gives -10 here, then 350, and so 170.
    if (lon < 0) lon += 360.0;
    return {lat, lon - 180.0};
}
