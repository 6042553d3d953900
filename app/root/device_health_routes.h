#pragma once

#include "app/dialogs/device/heartbeat_chart.h"
#include "app/ui/mobile_device/device_health_widget.h"
#include "app/ui/mobile_device/mobile_device_sessions_overlay.h"

class Device;
class GlobalsProvider;
struct Openers;
class QWidget;

// The device health panel, given what it uses from the service container. The device
// screen heads its general tab with `makeDeviceHealthWidget`.
namespace DeviceHealthRoutes {

DeviceHealthWidget::Dependencies deviceHealth(GlobalsProvider& container);
DeviceHealthWidget* makeDeviceHealthWidget(GlobalsProvider& container, const QString& deviceId, QWidget* parent);

MobileDeviceSessionsOverlay::Dependencies deviceSessions(GlobalsProvider& container);
// Shows the device's sessions in a sheet over the window of `from`; Esc and its close
// button close it.
void openDeviceSessions(GlobalsProvider& container, QWidget* from, const QString& deviceId);

HeartbeatChart::Dependencies heartbeatChart(GlobalsProvider& container);
// Shows the device's heartbeat charts in a sheet over the window of `from`; Esc and its
// close icon close it.
void openHeartbeatMetrics(GlobalsProvider& container, QWidget* from, const Device& device);
// Fills the heartbeat dialog's slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace DeviceHealthRoutes
