/*
 * Spreads the fields of the tick's state over the argument list of the notification service and
 * adds the mode rule and time bar services, which the state itself does not carry.
 */
#include "app/services/tracking/local_tracking_notifications.h"

#include "app/services/local_notification_service.h"

void LocalTrackingNotifications::handleAppTrackingNotifications(const TrackingNotificationState& state) {
    notifications_.handleAppTrackingNotifications(state.accountId, state.avatar, state.session, state.device,
                                                  state.rules, state.avatarTokensLeft, state.sessions, state.mode,
                                                  modeRules_, timeBar_, state.user);
}

void LocalTrackingNotifications::cancelNotification(const QString& key) { notifications_.cancelNotification(key); }
