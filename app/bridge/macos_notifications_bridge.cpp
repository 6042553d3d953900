/*
 * Carries notification requests to the host and the host's notification actions back to listeners.
 * Each request method packs its arguments, an error text and log details for invoke, which makes
 * the call through callHost and reduces the outcome to a bool. In the other direction
 * onActionMethodCall feeds actions_, to which listenActions subscribes. The channel is made in the
 * constructor, and only with a hub on macOS; otherwise requests give false and no handler is
 * registered.
 */
#include "app/bridge/macos_notifications_bridge.h"

#include "app/model/record_log.h"
#include "app/utils/secure_platform.h"
#include "platform/embedding/channel_names.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

// The log is used by invoke even after the bridge is gone, so it must outlive the bridge and the
// calls still waiting.
MacOSNotificationsBridge::MacOSNotificationsBridge(RecordLog& log, platform::ChannelHub* hub, QObject* parent)
    : QObject(parent), log_(log) {
    if (!hub || !SecurePlatform::isMacOS()) return;
    hub_ = hub;
    channel_ = std::make_unique<platform::MethodChannel>(*hub, platform::channels::notifications(),
                                                         platform::ChannelSide::App);
    // The handler holds a bare this, which is why the destructor has to take it off the channel.
    channel_->setMethodCallHandler(
        [this](const platform::MethodCall& call, platform::MethodResult result) { onActionMethodCall(call, result); });
}

MacOSNotificationsBridge::~MacOSNotificationsBridge() {
    // The host's later calls find no handler rather than a bridge that is gone.
    if (channel_ && hub_) channel_->setMethodCallHandler({});
}

bool MacOSNotificationsBridge::sends() const { return channel_ && hub_ && SecurePlatform::isMacOS(); }

void MacOSNotificationsBridge::onActionMethodCall(const platform::MethodCall& call, platform::MethodResult result) {
    // Another method, or arguments that are not a map, add nothing to actions_ but still get the
    // success reply below.
    if (call.method == u"notificationAction")
        if (const ValueMap* action = call.arguments.asMap()) actions_.add(*action);
    // Every call of the host is answered, and with nothing.
    result.success();
}

platform::Subscription MacOSNotificationsBridge::listenActions(std::function<void(const ValueMap& action)> onAction) {
    return actions_.listen(std::move(onAction));
}

QCoro::Task<bool> MacOSNotificationsBridge::invoke(QString method, ValueMap arguments, QString message,
                                                   ValueMap extraInfo) {
    // This false leaves no log entry, so a caller cannot tell a request that was not sent from one
    // the host refused.
    if (!sends()) co_return false;
    // Only what the call needs after the host answered: the bridge may be gone by then.
    RecordLog& log = log_;
    auto call = callHost(*channel_, method, std::move(arguments), callTimeout_, this);
    const platform::MethodReply reply = co_await std::move(call);
    auto value = hostReplyValue(reply, method);
    if (!value) {
        // A time-out of showNotification, for example, is logged as "Error showing macOS
        // notification: TIMEOUT: " followed by the message from callHost.
        log.error(message + value.error().code + u": "_s + value.error().message, extraInfo);
        co_return false;
    }
    // A successful reply that is not a bool counts as false and is not logged; true means the host
    // itself answered true.
    co_return value->asBool().value_or(false);
}

QCoro::Task<bool> MacOSNotificationsBridge::showNotification(QString id, QString title, QString body) {
    ValueMap arguments{{u"id"_s, id}, {u"title"_s, title}, {u"body"_s, body}};
    ValueMap extra{{u"methodName"_s, u"showNotification"_s}, {u"id"_s, id}};
    // invoke takes its parameters by value, so they stay valid in its coroutine after this
    // function has returned.
    return invoke(u"showNotification"_s, std::move(arguments), u"Error showing macOS notification: "_s,
                  std::move(extra));
}

QCoro::Task<bool> MacOSNotificationsBridge::scheduleNotification(MacOSScheduledNotification notification) {
    // An absent groupKey or payload is sent as an explicit null, so the map has the same keys for
    // every notification.
    ValueMap arguments{
        {u"id"_s, notification.id},
        {u"title"_s, notification.title},
        {u"body"_s, notification.body},
        {u"scheduledAtMilliseconds"_s, notification.scheduledAtMilliseconds},
        {u"channelKey"_s, notification.channelKey},
        {u"groupKey"_s, notification.groupKey ? Value(*notification.groupKey) : Value(nullptr)},
        {u"payload"_s, notification.payload ? Value(*notification.payload) : Value(nullptr)},
        {u"showCompleteAction"_s, notification.showCompleteAction},
        {u"completeLabel"_s, notification.completeLabel},
        {u"postpone15Label"_s, notification.postpone15Label},
        {u"postpone60Label"_s, notification.postpone60Label},
    };
    // The log details name the notification by id and channel; its title, body and payload are
    // left out.
    ValueMap extra{{u"methodName"_s, u"scheduleNotification"_s},
                   {u"id"_s, notification.id},
                   {u"channelKey"_s, notification.channelKey}};
    return invoke(u"scheduleNotification"_s, std::move(arguments), u"Error scheduling macOS notification: "_s,
                  std::move(extra));
}

QCoro::Task<bool> MacOSNotificationsBridge::cancelNotification(QString id) {
    ValueMap arguments{{u"id"_s, id}};
    ValueMap extra{{u"methodName"_s, u"cancelNotification"_s}, {u"id"_s, id}};
    return invoke(u"cancelNotification"_s, std::move(arguments), u"Error cancelling macOS notification: "_s,
                  std::move(extra));
}

QCoro::Task<bool> MacOSNotificationsBridge::cancelSchedulesByChannelKey() {
    // The key is fixed here, while scheduleNotification sends the one in its argument: a
    // notification scheduled under a different key is not covered by this request.
    ValueMap arguments{{u"channelKey"_s, scheduledChannelKey()}};
    ValueMap extra{{u"methodName"_s, u"cancelSchedulesByChannelKey"_s}, {u"channelKey"_s, scheduledChannelKey()}};
    return invoke(u"cancelSchedulesByChannelKey"_s, std::move(arguments),
                  u"Error cancelling macOS scheduled notifications by channel: "_s, std::move(extra));
}

QCoro::Task<bool> MacOSNotificationsBridge::cancelSchedulesByGroupKey(QString groupKey) {
    // Goes under the same argument name that scheduleNotification fills, so the caller must pass
    // the text it used there.
    ValueMap arguments{{u"groupKey"_s, groupKey}};
    ValueMap extra{{u"methodName"_s, u"cancelSchedulesByGroupKey"_s}, {u"groupKey"_s, groupKey}};
    return invoke(u"cancelSchedulesByGroupKey"_s, std::move(arguments),
                  u"Error cancelling macOS scheduled notifications by group: "_s, std::move(extra));
}
