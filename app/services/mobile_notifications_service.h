#pragma once

#include "app/utils/value_stream_controller.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;
class LogService;

// A push message as it reaches a phone: the optional notification part and the data.
struct RemotePushMessage {
    bool hasNotification = false;
    std::optional<QString> title;  // of the notification part
    std::optional<QString> body;
    platform::ValueMap data;
};

// The local notifications of the phone editions and their handler of push messages
// received in the background. The desktop edition builds it, but its notification
// component is never set up, so it shows nothing and says so in the log.
class MobileNotificationsService {
public:
    MobileNotificationsService(AppSharedPreferences& preferences, LogService& log);

    // The process-wide instance, made at the first call.
    static MobileNotificationsService& instance(AppSharedPreferences& preferences, LogService& log);

    // True when the notification was shown; always false without the component.
    QCoro::Task<bool> createNotification(QString notificationKey, QString title, QString body,
                                         platform::ValueMap payload);

    // The notification's key: notificationContext, joined by "_" with childDeviceId and
    // childUserId when the data holds both; none without notificationContext.
    static std::optional<QString> payloadToNotificationKey(const platform::ValueMap& data);

    // Shows a background push as a local notification; the answer says what happened.
    static QCoro::Task<QString> onNotification(RemotePushMessage message, MobileNotificationsService& service);

    bool initialized() const { return initialized_; }

    // Notifications the platform displayed, and the user's answers to them.
    ValueStreamController<platform::ValueMap> onNotificationDisplayedMethodController;
    ValueStreamController<platform::ValueMap> onActionReceivedMethodController;

private:
    AppSharedPreferences& preferences_;
    LogService& log_;
    bool initialized_ = false;
};
