/*
 * Adapts the hub's heartbeat and reminder interfaces to the desktop services that do the work.
 * Heartbeat calls and cancellations are passed on, while a reminder request is first translated
 * into the notification service's own request type. Both adapters hold plain references, so the
 * services must outlive them.
 */
#include "app/services/selected_dependencies/service_bindings.h"

#include "app/services/heartbeat_desktop_service.h"
#include "app/services/local_notification_service.h"
#include "app/services/scheduled_notification_request.h"

void HeartbeatServiceBinding::configure(std::optional<QString> deviceId, std::optional<QString> accountId,
                                        std::optional<QString> userId, std::optional<QString> ip,
                                        std::optional<QString> avatarId) {
    heartbeat_.configure(std::move(deviceId), std::move(accountId), std::move(userId), std::move(ip),
                         std::move(avatarId));
}

void HeartbeatServiceBinding::start() { heartbeat_.start(); }

QCoro::Task<bool> LocalNotificationBinding::scheduleNotification(ReminderRequest request) {
    ScheduledNotificationRequest planned;
    planned.notificationKey = request.notificationKey;
    planned.title = request.title;
    planned.body = request.body;
    planned.scheduledAt = request.scheduledTime;
    planned.type =
        request.kind == ReminderRequest::Kind::Scheduled ? NotificationType::SCHEDULED : NotificationType::POSTPONED;
    // The notification payload carries text only: a value of another type, such as a number, keeps
    // its key but arrives without a value.
    for (const auto& [key, value] : request.payload)
        planned.payload[key] = value.asText() ? std::optional(*value.asText()) : std::nullopt;
    // The group key travels as the parent schedule id, so reminders of one schedule share it.
    planned.parentScheduleId = request.groupKey;
    planned.showCompleteAction = request.showCompleteAction;
    auto scheduling = notifications_.scheduleNotification(std::move(planned));
    co_return co_await std::move(scheduling);
}

QCoro::Task<void> LocalNotificationBinding::cancelSchedulesByGroupKey(QString groupKey) {
    auto cancelling = notifications_.cancelSchedulesByGroupKey(std::move(groupKey));
    co_await std::move(cancelling);
}

QCoro::Task<void> LocalNotificationBinding::cancelSchedulesByChannelKey(QString channel) {
    (void)channel;
    auto cancelling = notifications_.cancelSchedulesByChannelKey();
    co_await std::move(cancelling);
}
