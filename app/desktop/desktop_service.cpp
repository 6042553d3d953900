/*
 * Relays the bridge's events into a broadcast stream and repeats a request that the host raise its
 * windows.
 */
#include "app/desktop/desktop_service.h"

DesktopService::DesktopService(platform::ChannelHub& hub, QObject* parent)
    : QObject(parent), desktopNativeBridge_(new DesktopNativeBridge(hub, this)) {
    // The handle is kept in a member, so the relay lasts as long as the service.
    bridgeEvents_ = desktopNativeBridge_->nativeEventsStream([this](const QString& event) { appEvents_.add(event); });
    windowsTimer_.setInterval(kWindowsToFrontMs);
    connect(&windowsTimer_, &QTimer::timeout, this, &DesktopService::moveWindowsToFrontTick);
}

platform::Subscription DesktopService::listenAppEvents(std::function<void(const QString& event)> onEvent) {
    return appEvents_.listen(std::move(onEvent));
}

void DesktopService::setupDesktopWindowsTimer() {
    // Starting an active QTimer restarts its interval, which would delay the next tick.
    if (!windowsTimer_.isActive()) windowsTimer_.start();
}

void DesktopService::moveWindowsToFrontTick() {
    // The answer is only "done": nobody waits for it.
    auto call = desktopNativeBridge_->moveWindowsToFront();
    Q_UNUSED(call);
}
