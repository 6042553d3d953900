/*
 * Stores the log reference; the state stream starts without a value.
 */
#include "app/desktop/app_lifecycle_state_service.h"

AppLifecycleStateService::AppLifecycleStateService(LogService& log) : log_(log) { Q_UNUSED(log_); }
