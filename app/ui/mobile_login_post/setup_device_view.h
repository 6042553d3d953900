#pragma once

#include <QWidget>

#include "app/model/device.h"

// The page that sets up this computer's device record. Only names itself until its screen is built.
class SetupDeviceView : public QWidget {
    Q_OBJECT
public:
    explicit SetupDeviceView(Device device, QWidget* parent = nullptr);

    const Device& device() const { return device_; }

private:
    Device device_;
};
