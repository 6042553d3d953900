#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/user.h"

#include <QString>

#include <optional>
#include <vector>

// What the notification service is told after a charged tick.
struct TrackingNotificationState {
    std::optional<QString> accountId;
    Avatar avatar;
    Session session;
    Device device;
    std::vector<ModeRule> rules;
    double avatarTokensLeft = 0;
    std::vector<Session> sessions;
    Profile mode;
    std::optional<User> user;
};

// The tracking notifications of the local notification service. Bound late by the
// service container; until then nothing is shown.
class TrackingNotifications {
public:
    virtual ~TrackingNotifications() = default;
    virtual void handleAppTrackingNotifications(const TrackingNotificationState& state) { (void)state; }
    virtual void cancelNotification(const QString& key) { (void)key; }
};
