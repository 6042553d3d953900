#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

class WebRules;

// What the application supervisor asks of the host and the notifications: the running
// and installed applications, stopping one by name, the browser extension, the web
// rules and the "blocked" notice. The program's one implementation goes through the
// desktop service's native bridge and the local notification service; tests give their
// own.
class AppsSupervisionHost {
public:
    virtual ~AppsSupervisionHost() = default;

    // JSON text: an array of the running applications' names.
    virtual QCoro::Task<platform::Expected<QString>> fetchRunningApps() = 0;
    // Not awaited by the supervisor.
    virtual void terminateApp(const QString& name) = 0;
    // JSON text: an array of installed-application maps.
    virtual QCoro::Task<platform::Expected<QString>> fetchInstalledApps() = 0;
    // False when the host cannot say.
    virtual QCoro::Task<bool> isVantorelInstalled() = 0;
    virtual QCoro::Task<void> setWebRules(WebRules rules) = 0;
    // Failures are logged by the notifications, never raised.
    virtual void showMultiplatformNotification(const QString& title, const QString& body, const QString& key) = 0;
};
