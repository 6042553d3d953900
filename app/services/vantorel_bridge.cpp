/*
 * Picks whom to ask about the extension: the desktop service's native bridge on macOS, the Android
 * bridge through the phone channel on every other system.
 */
#include "app/services/vantorel_bridge.h"

#include "app/desktop/desktop_service.h"
#include "app/services/android_only_bridge.h"
#include "app/utils/secure_platform.h"

QCoro::Task<platform::Expected<bool>> VantorelBridge::isInstalled(DesktopService* desktop,
                                                                  platform::ChannelHub* phone) {
    if (SecurePlatform::isMacOS()) {
        // On macOS `phone` is ignored, even when given.
        if (!desktop) co_return false;
        auto asking = desktop->desktopNativeBridge().isVantorelInstalled();
        co_return co_await std::move(asking);
    }
    if (!phone) co_return false;
    auto asking = AndroidOnlyBridge::isVantorelInstalled(*phone);
    co_return co_await std::move(asking);
}
