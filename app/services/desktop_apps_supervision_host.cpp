/*
 * Passes the supervisor's requests to the desktop service's native bridge and its notices to the
 * local notification service. The two fetches hand back the bridge's own task, so its errors reach
 * the caller unchanged, while the check for the extension folds an error into false.
 */
#include "app/services/desktop_apps_supervision_host.h"

#include "app/desktop/desktop_service.h"
#include "app/model/web_rules.h"
#include "app/services/local_notification_service.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/vantorel_bridge.h"

DesktopAppsSupervisionHost::DesktopAppsSupervisionHost(DesktopService& desktop, LocalNotificationService& notifications)
    : desktop_(desktop), notifications_(notifications) {}

QCoro::Task<platform::Expected<QString>> DesktopAppsSupervisionHost::fetchRunningApps() {
    return desktop_.desktopNativeBridge().fetchRunningApps();
}

void DesktopAppsSupervisionHost::terminateApp(const QString& name) {
    if (MacOsAppsBlockerService::isProtected(name)) return;
    // A QCoro task starts when it is called, not when it is awaited, so the request goes out
    // although the task is dropped.
    auto stopping = desktop_.desktopNativeBridge().terminateApp(name);
    (void)stopping;  // nobody waits; an application already gone is nothing to stop
}

QCoro::Task<platform::Expected<QString>> DesktopAppsSupervisionHost::fetchInstalledApps() {
    return desktop_.desktopNativeBridge().fetchInstalledApps();
}

QCoro::Task<bool> DesktopAppsSupervisionHost::isVantorelInstalled() {
    auto asking = VantorelBridge::isInstalled(&desktop_);
    const auto installed = co_await std::move(asking);
    // True needs both a successful call and a true answer; an error counts as not installed.
    co_return installed&&* installed;
}

QCoro::Task<void> DesktopAppsSupervisionHost::setWebRules(WebRules rules) {
    auto handing = desktop_.desktopNativeBridge().setWebRules(rules);
    co_await std::move(handing);
}

void DesktopAppsSupervisionHost::showMultiplatformNotification(const QString& title, const QString& body,
                                                               const QString& key) {
    notifications_.showMultiplatformNotification(title, body, key);
}
