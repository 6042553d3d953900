#pragma once

#include "app/services/tracking/tracking_notifications.h"

class LocalNotificationService;
class ModeRuleService;
class TimeBarService;

// The tracking notifications through the local notification service, which works out
// from each tick's state what to show and what to take away.
class LocalTrackingNotifications : public TrackingNotifications {
public:
    LocalTrackingNotifications(LocalNotificationService& notifications, const ModeRuleService& modeRules,
                               const TimeBarService& timeBar)
        : notifications_(notifications), modeRules_(modeRules), timeBar_(timeBar) {}

    void handleAppTrackingNotifications(const TrackingNotificationState& state) override;
    void cancelNotification(const QString& key) override;

private:
    LocalNotificationService& notifications_;
    const ModeRuleService& modeRules_;
    const TimeBarService& timeBar_;
};
