#pragma once

#include "app/model/web_rules.h"

#include <QStringList>

// Where the tracking engine hands what the host must enforce: the application
// supervisor takes the application lists and passes the web rules to the host. Bound
// late by the service container; until then nothing is enforced.
class TrackingEnforcement {
public:
    virtual ~TrackingEnforcement() = default;
    // Each call replaces both lists.
    virtual void restrictedApps(const QStringList& allowed, const QStringList& blocked) {
        (void)allowed;
        (void)blocked;
    }
    virtual void setWebRules(const WebRules& rules) { (void)rules; }
};
