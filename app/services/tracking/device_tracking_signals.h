#pragma once

#include "app/services/tracking/tracking_signals.h"

class AppLifecycleStateService;
class OnlineStatusService;
class ScreenLockService;

// The computer's state as the tick reads it, from the services that follow it: the
// connection, the program's lifecycle and the screen lock. A state nobody has
// published yet reads as offline, in the background and unlocked.
class DeviceTrackingSignals : public TrackingSignals {
public:
    DeviceTrackingSignals(OnlineStatusService& online, AppLifecycleStateService& lifecycle,
                          ScreenLockService& screenLock)
        : online_(online), lifecycle_(lifecycle), screenLock_(screenLock) {}

    bool isOnline() const override;
    bool isForeground() const override;
    bool isScreenLocked() const override;

private:
    OnlineStatusService& online_;
    AppLifecycleStateService& lifecycle_;
    ScreenLockService& screenLock_;
};
