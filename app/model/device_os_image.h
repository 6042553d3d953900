#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The picture of a device's platform: a bundled drawing tinted with a colour, or a
// glyph of the Material Icons font (rounded style) for the web and the set-top box.
struct DeviceOsImage {
    std::optional<QString> assetPath;      // "assets/svgs/device/darwin.svg"
    std::optional<char16_t> iconCodePoint;  // device_hub
    std::optional<QColor> color;
    std::optional<double> height;

    friend bool operator==(const DeviceOsImage&, const DeviceOsImage&) = default;
};
