#pragma once

#include "app/enum/network_status_enum.h"
#include "app/services/desktop_notification_action.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {
class Clock;
}

class AuthService;
class DesktopService;
class FirebaseAuthProvider;
class GlobalDataHolder;
class LocalNotificationService;
class LogService;
class NotificationService;
class OnlineStatusService;
class SelectedDependenciesService;
class TrackingService;

// The desktop root's store: turns what happens outside the screens into the App's
// actions. Locking, unlocking and powering off stop or resume tracking and the state
// hub's timers; the window's close button and Quit end the App in order, after the
// quit PIN on a child's computer; the buttons of activity-reminder notifications
// complete or postpone the activity; a newly signed-in user goes to the sign-in service.
class DesktopAppStore : public QObject {
    Q_OBJECT
public:
    // The wait between stopping the session and asking the host to quit, so the stop
    // reaches the store first.
    static constexpr qint64 kQuitDelayMs = 400;

    // What the screens offer once they exist: a toast over the window and the
    // activities page of one avatar. Without them nothing is shown or opened.
    struct Screens {
        std::function<void(const QString& text, bool isError)> showToast;
        std::function<void(const QString& avatarId)> openActivities;
    };

    // `auth` gives the sign-in changes; `clock` measures the wait before the quit.
    DesktopAppStore(AuthService& authService, NotificationService& notificationService,
                    GlobalDataHolder& globalDataHolder, OnlineStatusService& onlineStatus, DesktopService& desktop,
                    TrackingService& tracking, SelectedDependenciesService& stateHub, LogService& log,
                    LocalNotificationService& localNotifications, FirebaseAuthProvider& auth,
                    const platform::Clock& clock, QObject* parent = nullptr);
    ~DesktopAppStore() override;

    void setScreens(Screens screens) { screens_ = std::move(screens); }

    NetworkStatusEnum networkStatus() const { return networkStatus_; }
    // An absent status changes nothing.
    void setNetworkStatus(std::optional<NetworkStatusEnum> status);

    // True while the quit PIN dialog is asked for or shown; the root shows it and sets
    // it back to false when it closes.
    bool showQuitPinDialog() const { return showQuitPinDialog_; }
    void setShowQuitPinDialog(bool show);

    // One event of the host ("closeWindowClick", "screenIsLocked", "willPowerOff", …).
    void handleHostEvent(const QString& event);
    // "closeWindowClick" or "quitMenuClick": the PIN first on a child's computer.
    QCoro::Task<void> handleQuitRequest(QString source);
    // The orderly exit: tells the parents (when online), stops the session and, after
    // the wait, asks the host to quit. A step that fails is logged and the exit goes on.
    QCoro::Task<void> forceExit();
    QCoro::Task<void> handleNotificationAction(DesktopNotificationAction action);
    void subscribeAuthStateChanges();

    // The host is asked to quit once kQuitDelayMs have passed on the clock's monotonic
    // reading since the session stopped; the timer calls `quitWhenDue`.
    bool isQuitScheduled() const { return quitDueMicros_.has_value(); }
    void quitWhenDue();

    // Ends the status listener and the three subscriptions.
    void dispose();

Q_SIGNALS:
    void showQuitPinDialogChanged(bool show);
    void networkStatusChanged(NetworkStatusEnum status);

private:
    void stopTracking(const QString& reason);
    void stopTimers();
    void scheduleQuit();
    QCoro::Task<void> sendNotification(QString text);
    QCoro::Task<void> handleNotificationActionLogged(DesktopNotificationAction action);

    AuthService& authService_;
    NotificationService& notificationService_;
    GlobalDataHolder& globalDataHolder_;
    OnlineStatusService& onlineStatus_;
    DesktopService& desktop_;
    TrackingService& tracking_;
    SelectedDependenciesService& stateHub_;
    LogService& log_;
    LocalNotificationService& localNotifications_;
    FirebaseAuthProvider& auth_;
    const platform::Clock& clock_;
    Screens screens_;
    NetworkStatusEnum networkStatus_ = NetworkStatusEnum::unknown;
    bool showQuitPinDialog_ = false;
    bool exiting_ = false;
    std::optional<qint64> quitDueMicros_;
    QTimer quitTimer_;
    platform::Subscription networkStatusListener_;
    platform::Subscription authStateChanges_;
    platform::Subscription hostEvents_;
    platform::Subscription notificationActions_;
};
