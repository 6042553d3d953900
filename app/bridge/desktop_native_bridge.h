#pragma once

#include "app/bridge/desktop_native_methods.h"
#include "app/bridge/host_call.h"
#include "platform/channel/channel_hub.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The App's end of the host's method channel and event stream. One exists per
// process, owned by the desktop service; everyone else reaches it through that.
class DesktopNativeBridge : public QObject, public DesktopNativeMethods {
    Q_OBJECT
public:
    // Names the relaunch agent; the host derives the agent's file and job names from it.
    static QString relaunchAgentLabel() { return QStringLiteral("com.tessaline"); }
    static constexpr int kLockDebounceMs = 500;

    explicit DesktopNativeBridge(platform::ChannelHub& hub, QObject* parent = nullptr);

    // Where the failure of a call nobody awaits is written as a warning (the App's log,
    // set by the service container); the debug output until it is set.
    using FailureLog = std::function<void(const QString& message, const platform::ValueMap& extraInfo)>;
    void setFailureLog(FailureLog log) { failureLog_ = std::move(log); }

    void forceLock() override;
    void forceUnlock() override;
    QCoro::Task<platform::Expected<void>> enableMinimizeButton() override;
    QCoro::Task<platform::Expected<void>> disableMinimizeButton() override;
    QCoro::Task<platform::Expected<QString>> fetchDeviceInfo() override;
    QCoro::Task<platform::Expected<QString>> fetchRunningApps() override;
    QCoro::Task<platform::Expected<QString>> fetchInstalledApps() override;
    QCoro::Task<platform::Expected<void>> terminateApp(const QString& applicationName) override;
    QCoro::Task<bool> isVantorelInstalled() override;
    QCoro::Task<void> setWebRules(const WebRules& rules) override;
    QCoro::Task<platform::Expected<void>> moveWindowsToFront() override;
    QCoro::Task<platform::Expected<void>> hideWindow() override;
    QCoro::Task<platform::Expected<void>> quit() override;
    QCoro::Task<platform::Expected<void>> restartDevice() override;
    // Starts the program again (the same arguments, the same data folder).
    QCoro::Task<platform::Expected<void>> selfRestart();
    QCoro::Task<platform::Expected<void>> shutdownDevice() override;
    // Nothing is installed in a local-development build.
    QCoro::Task<platform::Expected<void>> createMonitoringBackgroundProcess() override;
    QCoro::Task<platform::Expected<void>> stopMonitoringBackgroundProcess() override;
    [[nodiscard]] platform::Subscription nativeEventsStream(std::function<void(const QString& event)> onEvent) override;

    // What the debounce timer calls when it fires: sends the pending lock or unlock.
    void sendPendingLockRequest();
    bool isLockDebounceRunning() const { return lockDebounce_.isActive(); }
    std::optional<bool> pendingLockRequest() const { return pendingLock_; }

    // How long each call waits for the host (tests shorten it).
    void setCallTimeout(std::chrono::milliseconds timeout) { callTimeout_ = timeout; }

private:
    void debouncedLockUnlock(bool lock);
    void logFailure(QCoro::Task<platform::Expected<void>> call, QString method);
    QCoro::Task<platform::Expected<void>> send(QString method, platform::Value arguments = {});
    QCoro::Task<platform::Expected<QString>> fetchText(QString method);

    platform::MethodChannel methodChannel_;
    platform::EventChannel eventChannel_;
    QTimer lockDebounce_;
    std::optional<bool> pendingLock_;  // true: lock, false: unlock
    std::chrono::milliseconds callTimeout_ = kHostCallTimeout;
    FailureLog failureLog_;
};
