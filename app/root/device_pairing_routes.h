#pragma once

#include "app/dialogs/device_pairing/desktop_link_device_dialog.h"
#include "app/dialogs/device_pairing/desktop_qr_reader_dialog.h"

class GlobalsProvider;
struct Openers;
class QWidget;

// Linking another device to the family: the code entry, then the linking dialog, again
// from the code entry after a failure.
namespace DevicePairingRoutes {

DesktopQrReaderDialog::Dependencies codeEntry(GlobalsProvider& container);
DesktopLinkDeviceDialog::Dependencies linkDevice(GlobalsProvider& container);
void openDevicePairing(GlobalsProvider& container, QWidget* from);
// Fills the devices page's pairing slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace DevicePairingRoutes
