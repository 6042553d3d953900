#pragma once

// A position on a map, in degrees. Equal when both numbers are equal, so a value
// holding NaN equals nothing, not even itself.
struct MapLatLng {
    double latitude = 0;
    double longitude = 0;
    // The map's form: latitude clamped to ±90, longitude wrapped into [-180, 180).
    static MapLatLng clampedAndWrapped(double latitude, double longitude);
    friend bool operator==(const MapLatLng&, const MapLatLng&) = default;
};
