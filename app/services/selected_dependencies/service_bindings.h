#pragma once

#include "app/services/activity_reminders/reminder_plan.h"
#include "app/services/selected_dependencies/desktop_heartbeat.h"

class HeartbeatDesktopService;
class LocalNotificationService;

// The hub's heartbeat through the desktop heartbeat service.
class HeartbeatServiceBinding final : public DesktopHeartbeat {
public:
    explicit HeartbeatServiceBinding(HeartbeatDesktopService& heartbeat) : heartbeat_(heartbeat) {}
    void configure(std::optional<QString> deviceId, std::optional<QString> accountId, std::optional<QString> userId,
                   std::optional<QString> ip, std::optional<QString> avatarId) override;
    void start() override;

private:
    HeartbeatDesktopService& heartbeat_;
};

// The hub's reminders through the local notifications service.
class LocalNotificationBinding final : public ReminderNotifications {
public:
    explicit LocalNotificationBinding(LocalNotificationService& notifications) : notifications_(notifications) {}
    QCoro::Task<bool> scheduleNotification(ReminderRequest request) override;
    QCoro::Task<void> cancelSchedulesByGroupKey(QString groupKey) override;
    // The service cancels the one channel of scheduled reminders.
    QCoro::Task<void> cancelSchedulesByChannelKey(QString channel) override;

private:
    LocalNotificationService& notifications_;
};
