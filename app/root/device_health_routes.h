#pragma once

#include "app/ui/mobile_device/device_health_widget.h"

class GlobalsProvider;
class QWidget;

// The device health panel, given what it uses from the service container. The device
// screen heads its general tab with `makeDeviceHealthWidget`.
namespace DeviceHealthRoutes {

DeviceHealthWidget::Dependencies deviceHealth(GlobalsProvider& container);
DeviceHealthWidget* makeDeviceHealthWidget(GlobalsProvider& container, const QString& deviceId, QWidget* parent);

}  // namespace DeviceHealthRoutes
