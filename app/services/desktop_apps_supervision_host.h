#pragma once

#include "app/services/apps_supervision_host.h"

class DesktopService;
class LocalNotificationService;

// The supervisor's host on this computer: the desktop service's native bridge for the
// applications, the extension and the web rules, the local notification service for
// the notice. The last App-side check before the channel: a name the supervisor must
// never stop (this program, the desktop session) is not sent.
class DesktopAppsSupervisionHost : public AppsSupervisionHost {
public:
    DesktopAppsSupervisionHost(DesktopService& desktop, LocalNotificationService& notifications);

    QCoro::Task<platform::Expected<QString>> fetchRunningApps() override;
    void terminateApp(const QString& name) override;
    QCoro::Task<platform::Expected<QString>> fetchInstalledApps() override;
    QCoro::Task<bool> isVantorelInstalled() override;
    QCoro::Task<void> setWebRules(WebRules rules) override;
    void showMultiplatformNotification(const QString& title, const QString& body, const QString& key) override;

private:
    DesktopService& desktop_;
    LocalNotificationService& notifications_;
};
