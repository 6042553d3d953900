#pragma once

#include "app/services/tracking/tracking_enforcement.h"

class MacOsAppsBlockerService;

// The application supervisor as the place where the tick's restrictions go: it keeps
// the lists until the next tick and hands the web rules to the host.
class SupervisorEnforcement : public TrackingEnforcement {
public:
    explicit SupervisorEnforcement(MacOsAppsBlockerService& supervisor) : supervisor_(supervisor) {}

    void restrictedApps(const QStringList& allowed, const QStringList& blocked) override;
    void setWebRules(const WebRules& rules) override;

private:
    MacOsAppsBlockerService& supervisor_;
};
