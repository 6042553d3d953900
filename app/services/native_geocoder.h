#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// One place the platform's reverse geocoder found; any part may be missing.
struct NativePlacemark {
    std::optional<QString> street;
    std::optional<QString> locality;
    std::optional<QString> administrativeArea;
    std::optional<QString> country;
};

// The platform's own reverse geocoder. Linux has none, so the program runs without one;
// the address service goes straight to its cache and the web API then.
class NativeGeocoder {
public:
    virtual ~NativeGeocoder() = default;
    // The places at a position, for a locale made of the language code alone.
    virtual QCoro::Task<platform::Expected<std::vector<NativePlacemark>>> placemarkFromCoordinates(
        QString locale, double latitude, double longitude) = 0;
};
