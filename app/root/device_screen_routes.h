#pragma once

#include "app/ui/mobile_device/device_mode_tab.h"
#include "app/ui/mobile_device/device_staff_tab.h"
#include "app/ui/mobile_device/device_user_tab.h"
#include "app/ui/mobile_device/mobile_device_detail_screen.h"

class GlobalsProvider;
struct Openers;
class QWidget;

// One device's settings dialog, given what it uses from the service container.
namespace DeviceScreenRoutes {

DeviceUserTab::Dependencies userTab(GlobalsProvider& container);
DeviceModeTab::Dependencies modeTab(GlobalsProvider& container);
DeviceStaffTab::Dependencies staffTab(GlobalsProvider& container);
MobileDeviceDetailScreen::Dependencies deviceDetail(GlobalsProvider& container);
// The dialog as a sheet over the window of `from`; Esc and its close icon close it.
void openDeviceDetail(GlobalsProvider& container, QWidget* from, const QString& deviceId, bool scrollToBottom);
// Fills the device dialog's slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace DeviceScreenRoutes
