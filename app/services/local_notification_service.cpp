#include "app/services/local_notification_service.h"

#include "app/model/device.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

LocalNotificationService::LocalNotificationService(LogService& log, TimeService& time,
                                                   platform::ChannelHub* hostChannels, QObject* parent)
    : QObject(parent), log_(log), time_(time), bridge_(log, hostChannels) {
    if (SecurePlatform::isMacOS())
        bridgeActions_ = bridge_.listenActions([this](const ValueMap& action) { onDesktopNotificationAction(action); });
}

LocalNotificationService::~LocalNotificationService() { dispose(); }

void LocalNotificationService::dispose() {
    bridgeActions_.cancel();
    actions_.close();
}

QString LocalNotificationService::withEnvPrefix(const QString& title) {
    const Value* type = AppSharedPreferences::env().find(u"buildType");
    const QString buildType = type && !type->isNull() ? type->toString() : QString();
    if (buildType == u"prod") return title;
    return u'[' + buildType + u"] "_s + title;
}

QString LocalNotificationService::channelKeyOf(NotificationType type) {
    switch (type) {
    case NotificationType::POSTPONED:
        return u"postponed_activity_notifications"_s;
    case NotificationType::SCHEDULED:
        break;
    }
    return MacOSNotificationsBridge::scheduledChannelKey();
}

void LocalNotificationService::showMultiplatformNotification(const QString& title, const QString& body,
                                                             const QString& key) {
    if (!SecurePlatform::isMacOS()) return;
    // Not awaited: the bridge logs a failure itself.
    auto shown = bridge_.showNotification(key, withEnvPrefix(title), body);
    Q_UNUSED(shown);
}

void LocalNotificationService::showNotificationUntracked(const Device& device, const QString& title,
                                                         const QString& body, const QString& key) {
    if (!device.isTrackingOn()) return;
    showMultiplatformNotification(title, body, key);
}

void LocalNotificationService::cancelNotification(const QString& key) {
    if (!SecurePlatform::isMacOS()) return;
    auto cancelled = bridge_.cancelNotification(key);
    Q_UNUSED(cancelled);
}

QCoro::Task<bool> LocalNotificationService::scheduleNotification(ScheduledNotificationRequest request) {
    const QString title = withEnvPrefix(request.title);
    if (!SecurePlatform::isMacOS()) co_return false;
    const QString channelKey = channelKeyOf(request.type);
    if (!request.scheduledAt.isValid()) {
        log_.error(u"Failed to schedule notification: the reminder has no valid time"_s,
                   ValueMap{{u"methodName"_s, u"scheduleNotification"_s},
                            {u"notificationKey"_s, request.notificationKey},
                            {u"channelKey"_s, channelKey},
                            {u"platform"_s, u"macOS"_s}});
        co_return false;
    }
    ValueMap payload;
    for (const auto& [key, value] : request.payload) payload.insert(key, value ? Value(*value) : Value(nullptr));
    MacOSScheduledNotification notification{
        .id = request.notificationKey,
        .title = title,
        .body = request.body,
        .scheduledAtMilliseconds = request.scheduledAt.toMSecsSinceEpoch(),
        .channelKey = channelKey,
        .groupKey = request.parentScheduleId,
        .payload = std::move(payload),
        .showCompleteAction = request.showCompleteAction,
        .completeLabel = locText(u"notifications_service"_s, u"activity_complete"_s),
        .postpone15Label = locText(u"notifications_service"_s, u"activity_postpone_15_min"_s),
        .postpone60Label = locText(u"notifications_service"_s, u"activity_postpone_1_hour"_s),
    };
    auto scheduled = bridge_.scheduleNotification(std::move(notification));
    co_return co_await std::move(scheduled);
}

QCoro::Task<void> LocalNotificationService::cancelSchedulesByChannelKey() {
    if (!SecurePlatform::isMacOS()) co_return;
    auto cancelled = bridge_.cancelSchedulesByChannelKey();
    co_await std::move(cancelled);
}

QCoro::Task<void> LocalNotificationService::cancelSchedulesByGroupKey(QString groupKey) {
    if (!SecurePlatform::isMacOS()) co_return;
    auto cancelled = bridge_.cancelSchedulesByGroupKey(std::move(groupKey));
    co_await std::move(cancelled);
}

platform::Subscription LocalNotificationService::notificationActions(
    std::function<void(const DesktopNotificationAction& action)> onAction) {
    return actions_.listen(std::move(onAction));
}

void LocalNotificationService::onDesktopNotificationAction(const ValueMap& action) {
    const Value* key = action.find(u"keyButtonPressed");
    const Value* payload = action.find(u"payload");
    const auto ignore = [this](const QString& reason) {
        log_.info(u"Ignoring malformed desktop notification action"_s,
                  ValueMap{{u"methodName"_s, u"_onDesktopNotificationAction"_s}, {u"reason"_s, reason}});
    };
    if (key && !key->isNull() && !key->asText()) return ignore(u"Invalid keyButtonPressed"_s);
    if (payload && !payload->isNull() && !payload->asMap()) return ignore(u"Invalid payload"_s);
    DesktopNotificationAction published;
    if (key && key->asText()) published.keyButtonPressed = *key->asText();
    if (payload && payload->asMap()) {
        std::map<QString, std::optional<QString>> entries;
        for (const auto& [name, value] : *payload->asMap())
            entries[name] = value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
        published.payload = std::move(entries);
    }
    actions_.add(published);
}
