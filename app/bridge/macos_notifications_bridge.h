#pragma once

#include "app/bridge/host_call.h"
#include "app/utils/broadcast_stream.h"
#include "platform/channel/channel_hub.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class RecordLog;

// A reminder as the host plans it: shown at `scheduledAtMilliseconds` (since the
// epoch) with the postpone buttons, and the complete button when asked for.
struct MacOSScheduledNotification {
    QString id;
    QString title;
    QString body;
    qint64 scheduledAtMilliseconds = 0;
    QString channelKey;
    std::optional<QString> groupKey;
    std::optional<platform::ValueMap> payload;
    bool showCompleteAction = false;
    QString completeLabel;
    QString postpone15Label;
    QString postpone60Label;
};

// The App's end of the notifications channel: asks the host to show, plan and remove
// notifications, and hands on the buttons the user pressed. Each call answers true only
// when the host said true; every failure (a refusal, no host, no answer in time) is
// logged and answers false. Where the App does not run as the desktop edition inside
// the host, nothing is sent and every call answers false.
class MacOSNotificationsBridge : public QObject {
    Q_OBJECT
public:
    // The channel key whose planned reminders `cancelSchedulesByChannelKey` removes.
    static QString scheduledChannelKey() { return QStringLiteral("scheduled_activity_notifications"); }

    // Without `hub` (no host holds the App) the bridge sends nothing.
    MacOSNotificationsBridge(RecordLog& log, platform::ChannelHub* hub, QObject* parent = nullptr);
    ~MacOSNotificationsBridge() override;

    QCoro::Task<bool> showNotification(QString id, QString title, QString body);
    QCoro::Task<bool> scheduleNotification(MacOSScheduledNotification notification);
    QCoro::Task<bool> cancelNotification(QString id);
    QCoro::Task<bool> cancelSchedulesByChannelKey();
    QCoro::Task<bool> cancelSchedulesByGroupKey(QString groupKey);

    // The argument map of each "notificationAction" call the host makes, as it came.
    [[nodiscard]] platform::Subscription listenActions(std::function<void(const platform::ValueMap& action)> onAction);
    void closeActions() { actions_.close(); }

    // How long each call waits for the host (tests shorten it).
    void setCallTimeout(std::chrono::milliseconds timeout) { callTimeout_ = timeout; }

private:
    bool sends() const;
    void onActionMethodCall(const platform::MethodCall& call, platform::MethodResult result);
    // Sends one call; true only for the answer true. A failure is logged with `message`
    // and `extraInfo`.
    QCoro::Task<bool> invoke(QString method, platform::ValueMap arguments, QString message,
                             platform::ValueMap extraInfo);

    RecordLog& log_;
    QPointer<platform::ChannelHub> hub_;
    std::unique_ptr<platform::MethodChannel> channel_;
    BroadcastStream<platform::ValueMap> actions_;
    std::chrono::milliseconds callTimeout_ = kHostCallTimeout;
};
