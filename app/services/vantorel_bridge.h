#pragma once

#include "platform/core/expected.h"

#include <qcoro/qcorotask.h>

class DesktopService;
namespace platform {
class ChannelHub;
}

// Whether the maker's browser extension is installed, on every edition: the desktop
// asks its host through the native bridge; a phone asks its own system.
class VantorelBridge {
public:
    // On the desktop: false without a desktop service, else the host's answer (false
    // whenever the host cannot say). Elsewhere: the phone's answer through `phone`
    // (false without one); a phone channel nobody answers is an error.
    static QCoro::Task<platform::Expected<bool>> isInstalled(DesktopService* desktop,
                                                             platform::ChannelHub* phone = nullptr);
};
