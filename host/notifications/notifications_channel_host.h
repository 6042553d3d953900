#pragma once

#include "host/notifications/desktop_notification_server.h"
#include "host/notifications/notification_schedule.h"
#include "platform/channel/channel_hub.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace platform {
class Clock;
}

// The host's end of the notifications channel: shows the App's notices at once, keeps
// its reminders until their moment and shows them then with their buttons, cancels
// them on request, and calls the App back with `notificationAction` when a
// notification or one of its buttons is clicked.
class NotificationsChannelHost : public QObject {
    Q_OBJECT
public:
    // How long the timer waits at most between two looks at the schedule, so that a
    // clock that jumps (or a computer that slept) delays a reminder by no more than this.
    static constexpr qint64 kLongestWaitMs = 60 * 1000;
    // Shown notifications whose clicks are still answered; older ones are forgotten.
    static constexpr size_t kRememberedShown = 256;
    // A reminder due while no notification service runs waits this long and is tried again.
    static constexpr qint64 kRetryWithoutServiceMs = 60 * 1000;

    // `bringToFront` activates the program before the App hears of a click.
    NotificationsChannelHost(platform::ChannelHub& hub, DesktopNotificationServer& server,
                             NotificationSchedule& schedule, const platform::Clock& clock,
                             std::function<void()> bringToFront, QObject* parent = nullptr);

    // Shows every reminder whose moment has come; the timer calls it, and so may a test.
    void deliverDue();
    // When the timer will next call deliverDue (ms from now); -1 when it is stopped.
    int remainingWaitMs() const { return timer_.isActive() ? timer_.remainingTime() : -1; }

private:
    // A notice on the screen, or one asked for whose id has not come back yet (serverId 0,
    // which the notification service never hands out).
    struct Shown {
        uint serverId;
        QString requestId;
        platform::ValueMap payload;
        quint64 ticket = 0;
        bool cancelled = false;  // cancelled before its id came back: closed as soon as it does
    };
    using Method = void (NotificationsChannelHost::*)(const platform::Value& arguments, platform::MethodResult& result);
    struct MethodEntry {
        QLatin1StringView name;
        Method run;
    };

    void handleNotificationCall(const platform::MethodCall& call, platform::MethodResult result);
    void showNotification(const platform::Value& arguments, platform::MethodResult& result);
    void scheduleNotification(const platform::Value& arguments, platform::MethodResult& result);
    void cancelNotification(const platform::Value& arguments, platform::MethodResult& result);
    void cancelAllNotifications(const platform::Value& arguments, platform::MethodResult& result);
    void cancelSchedulesByChannelKey(const platform::Value& arguments, platform::MethodResult& result);
    void cancelSchedulesByGroupKey(const platform::Value& arguments, platform::MethodResult& result);
    void cancelSchedulesByKey(const platform::Value& arguments, platform::MethodResult& result, QStringView key,
                              const QString& requiredMessage);

    void show(const ScheduledNotification& reminder);
    // Puts a reminder that could not be shown back into the schedule, a while from now.
    void deferReminder(ScheduledNotification reminder);
    quint64 beginShow(QString requestId, platform::ValueMap payload);
    // Records the id the service gave, or closes the notice at once when it was cancelled meanwhile.
    void settleShow(quint64 ticket, const platform::Expected<uint>& shown);
    void closeShown(const std::function<bool(const Shown&)>& matches);
    void onActionInvoked(uint serverId, const QString& actionKey);
    void rearm();

    static const MethodEntry kMethods[];

    platform::MethodChannel channel_;
    DesktopNotificationServer& server_;
    NotificationSchedule& schedule_;
    const platform::Clock& clock_;
    std::function<void()> bringToFront_;
    std::deque<Shown> shown_;
    quint64 nextTicket_ = 1;
    QTimer timer_;
};
