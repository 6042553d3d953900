#pragma once

#include "app/services/desktop_notification_action.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class DesktopService;
class GlobalDataHolder;
class LocalNotificationService;
class LogService;
class SelectedDependenciesService;
class TrackingService;

// The desktop root's reactions to the host: locking, unlocking and powering off stop
// or resume tracking and the state hub's timers, and the buttons of activity-reminder
// notifications complete or postpone the activity. Quit requests stay with the
// application's own handler.
class DesktopAppStore : public QObject {
    Q_OBJECT
public:
    // What the screens offer once they exist: a toast over the window and the
    // activities page of one avatar. Without them nothing is shown or opened.
    struct Screens {
        std::function<void(const QString& text, bool isError)> showToast;
        std::function<void(const QString& avatarId)> openActivities;
    };

    DesktopAppStore(DesktopService& desktop, LocalNotificationService& notifications, LogService& log,
                    GlobalDataHolder& globalDataHolder, SelectedDependenciesService& stateHub,
                    TrackingService& tracking, QObject* parent = nullptr);
    ~DesktopAppStore() override;

    void setScreens(Screens screens) { screens_ = std::move(screens); }

    // One event of the host ("screenIsLocked", "screenIsUnlocked", "willPowerOff", …).
    void handleHostEvent(const QString& event);
    QCoro::Task<void> handleNotificationAction(DesktopNotificationAction action);

    // Ends both subscriptions.
    void dispose();

private:
    void stopTracking(const QString& reason);

    DesktopService& desktop_;
    LogService& log_;
    GlobalDataHolder& globalDataHolder_;
    SelectedDependenciesService& stateHub_;
    TrackingService& tracking_;
    Screens screens_;
    platform::Subscription hostEvents_;
    platform::Subscription notificationActions_;
};
