#pragma once

#include "app/bridge/desktop_native_bridge.h"
#include "app/utils/broadcast_stream.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {
class ChannelHub;
}

// Owns the one bridge to the host and hands the host's events on to any number of
// listeners; keeps the locked App in front of other windows.
class DesktopService : public QObject {
    Q_OBJECT
public:
    static constexpr int kWindowsToFrontMs = 5'000;

    explicit DesktopService(platform::ChannelHub& hub, QObject* parent = nullptr);

    DesktopNativeBridge& desktopNativeBridge() { return *desktopNativeBridge_; }

    // Each host event that arrives while the handle lives; nothing is replayed.
    [[nodiscard]] platform::Subscription listenAppEvents(std::function<void(const QString& event)> onEvent);

    // Every 5 s asks the host to bring its windows to the front (the host does so only
    // while the screens are locked). Started once, by the desktop root; it runs for the
    // life of the App, and a second call changes nothing.
    void setupDesktopWindowsTimer();
    bool isDesktopWindowsTimerRunning() const { return windowsTimer_.isActive(); }
    // What the timer calls.
    void moveWindowsToFrontTick();

private:
    DesktopNativeBridge* desktopNativeBridge_;  // a child: goes with the service
    BroadcastStream<QString> appEvents_;
    platform::Subscription bridgeEvents_;
    QTimer windowsTimer_;
};
