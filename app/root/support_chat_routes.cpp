/*
 * Sets up the shared support chat bridge in two steps: its environment and warning callback, then
 * the factory that makes the chat panel for a window. The bridge is a single shared instance and
 * its callbacks hold the log service by reference, so that service must live for as long as the
 * bridge may call them.
 */
#include "app/root/support_chat_routes.h"

#include "app/bridge/desktop_crisp_bridge.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/widget/support_chat/desktop_crisp_chat_overlay.h"
#include "app/widget/url_opener.h"

void SupportChatRoutes::install(GlobalsProvider& container) {
    LogService& log = container.logService();
    DesktopCrispBridge& bridge = DesktopCrispBridge::instance();
    bridge.init(AppSharedPreferences::env(),
                [&log](const QString& message, std::optional<platform::ValueMap> extraInfo) {
                    log.warnN(message, extraInfo);
                });
    // The request comes by value, so its texts and callbacks can be moved into the panel. The
    // panel reports back to the bridge through close, resetDone and sessionIdFound, and the window
    // becomes its parent.
    bridge.setPanelFactory([&log](QWidget* window, DesktopCrispBridge::PanelRequest request) -> QWidget* {
        return new DesktopCrispChatOverlay(
            {.embedUrl = request.embedUrl,
             .nickname = std::move(request.nickname),
             .email = std::move(request.email),
             .sessionStrings = std::move(request.sessionStrings),
             .resetPending = request.resetPending,
             .position = request.position,
             .close = std::move(request.close),
             .resetDone = std::move(request.resetDone),
             .sessionIdFound = std::move(request.sessionIdFound),
             // No web engine is built into this program: the chat page opens in the browser.
             .makePage = {},
             .openInBrowser = [](const QUrl& url) { UrlOpener::open(url); },
             .warn = [&log](const QString& message) { log.warnN(message); },
             .wait = {}},
            window);
    });
}
