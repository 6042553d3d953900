#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class WebRules;

// What the App asks of the host over the method channel, and the host's events.
// Calls that return a task send at once; a caller may drop the task (the call still
// goes out and its answer is ignored) or await it to see the host's failure as an
// error value. No call throws or waits forever.
class DesktopNativeMethods {
public:
    virtual ~DesktopNativeMethods() = default;

    // Lock and unlock every screen; a burst of requests sends only the last one.
    virtual void forceLock() = 0;
    virtual void forceUnlock() = 0;
    virtual QCoro::Task<platform::Expected<void>> enableMinimizeButton() = 0;
    virtual QCoro::Task<platform::Expected<void>> disableMinimizeButton() = 0;

    // JSON texts as the host gives them; the caller parses them.
    virtual QCoro::Task<platform::Expected<QString>> fetchDeviceInfo() = 0;
    virtual QCoro::Task<platform::Expected<QString>> fetchRunningApps() = 0;
    virtual QCoro::Task<platform::Expected<QString>> fetchInstalledApps() = 0;
    virtual QCoro::Task<platform::Expected<void>> terminateApp(const QString& applicationName) = 0;

    // The browser extension: false whenever the host cannot say.
    virtual QCoro::Task<bool> isVantorelInstalled() = 0;
    // A refused write is dropped: the next change of the rules sends them again.
    virtual QCoro::Task<void> setWebRules(const WebRules& rules) = 0;

    virtual QCoro::Task<platform::Expected<void>> moveWindowsToFront() = 0;
    virtual QCoro::Task<platform::Expected<void>> hideWindow() = 0;
    virtual QCoro::Task<platform::Expected<void>> quit() = 0;
    virtual QCoro::Task<platform::Expected<void>> restartDevice() = 0;
    virtual QCoro::Task<platform::Expected<void>> shutdownDevice() = 0;
    virtual QCoro::Task<platform::Expected<void>> createMonitoringBackgroundProcess() = 0;
    virtual QCoro::Task<platform::Expected<void>> stopMonitoringBackgroundProcess() = 0;

    // The host's event texts ("screenIsLocked", "screenIsUnlocked", "willPowerOff",
    // "closeWindowClick", "quitMenuClick") while the handle lives.
    [[nodiscard]] virtual platform::Subscription nativeEventsStream(
        std::function<void(const QString& event)> onEvent) = 0;
};
