/*
 * Passes the tick's application lists and web rules straight on to the supervisor, keeping no copy
 * here.
 */
#include "app/services/tracking/supervisor_enforcement.h"

#include "app/services/mac_os_apps_blocker_service.h"

void SupervisorEnforcement::restrictedApps(const QStringList& allowed, const QStringList& blocked) {
    supervisor_.restrictedApps(allowed, blocked);
}

void SupervisorEnforcement::setWebRules(const WebRules& rules) { supervisor_.setWebRules(rules); }
