/*
 * Answers the tracking tick's questions about connection, foreground and screen lock by asking the
 * three services anew at each call, caching nothing.
 */
#include "app/services/tracking/device_tracking_signals.h"

#include "app/desktop/app_lifecycle_state_service.h"
#include "app/desktop/screen_lock_service.h"
#include "app/services/online_status_service.h"

bool DeviceTrackingSignals::isOnline() const { return online_.isOnline(); }

bool DeviceTrackingSignals::isForeground() const { return lifecycle_.isForeground(); }

bool DeviceTrackingSignals::isScreenLocked() const { return screenLock_.isLocked().value_or(false); }
