/*
 * Stores the preferences reference; the lock stream starts without a value.
 */
#include "app/desktop/screen_lock_service.h"

ScreenLockService::ScreenLockService(AppSharedPreferences& preferences) : preferences_(preferences) {
    Q_UNUSED(preferences_);
}
