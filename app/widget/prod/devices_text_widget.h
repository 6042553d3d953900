#pragma once

#include "app/model/device.h"

#include <QWidget>

#include <optional>
#include <vector>

// Devices as a row of chips that wraps onto further lines: each device's platform
// picture and name, a tap opening the device's details (when they can be opened). No
// device shows a dash.
class DevicesTextWidget : public QWidget {
    Q_OBJECT
public:
    explicit DevicesTextWidget(std::vector<Device> devices, QWidget* parent = nullptr);
    static DevicesTextWidget* single(const std::optional<Device>& device, QWidget* parent = nullptr);

    const std::vector<Device>& devices() const { return devices_; }
    // The glyph that stands for a platform's picture.
    static char16_t platformGlyph(const DeviceOsImage& image);

private:
    std::vector<Device> devices_;
};
