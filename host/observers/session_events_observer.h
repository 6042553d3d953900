#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusMessage;

// Watches what the App must hear about the user's session and sends it on as the
// event-stream texts: the login manager's Lock and Unlock of this session and its
// sleep and shut-down announcements (system bus), and the desktop's screensaver
// (session bus). The screen locking or the computer going to sleep give
// "screenIsLocked", unlocking or waking "screenIsUnlocked", powering off "willPowerOff".
class SessionEventsObserver : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kLoginService{"org.freedesktop.login1"};
    static constexpr QLatin1StringView kLoginPath{"/org/freedesktop/login1"};
    static constexpr QLatin1StringView kLoginManagerInterface{"org.freedesktop.login1.Manager"};
    static constexpr QLatin1StringView kLoginSessionInterface{"org.freedesktop.login1.Session"};
    static constexpr QLatin1StringView kScreenSaverService{"org.freedesktop.ScreenSaver"};
    static constexpr QLatin1StringView kScreenSaverPath{"/org/freedesktop/ScreenSaver"};
    static constexpr QLatin1StringView kScreenSaverInterface{"org.freedesktop.ScreenSaver"};

    // `loginBus` carries the login manager (the system bus), `desktopBus` the
    // screensaver (the session bus); `processId` names this session to the login manager.
    SessionEventsObserver(QDBusConnection loginBus, QDBusConnection desktopBus, qint64 processId,
                          QObject* parent = nullptr);

    // Registers the watches; what cannot be watched is said on standard output.
    void start();

    // True once the login manager named this process's session and its Lock and
    // Unlock are watched.
    bool watchesSessionLock() const { return sessionLockWatched_; }
    bool watchesPower() const { return powerWatched_; }
    bool watchesScreenSaver() const { return screenSaverWatched_; }

    // How long the login manager has to say whether this session is closing.
    static constexpr int kSessionStateTimeoutMs = 500;
    // Whether the user's session is ending: a power-off was announced and not called
    // off, or the login manager calls this session "closing" (a log-out). Answered once,
    // on the event loop, while `context` lives; false when it cannot be told.
    void askSessionEnding(QObject* context, std::function<void(bool ending)> answer);

Q_SIGNALS:
    void eventRaised(const QString& event);
    // The login manager answered (or failed to answer) which session this is.
    void sessionResolved(bool watched);
    // The computer is about to power off: the session ends with it ("willPowerOff" was
    // raised just before).
    void sessionEnding();

private Q_SLOTS:
    void onSessionLock();
    void onSessionUnlock();
    void onPrepareForSleep(const QDBusMessage& message);
    void onPrepareForShutdown(const QDBusMessage& message);
    void onScreenSaverActiveChanged(const QDBusMessage& message);

private:
    void resolveSession();
    void watchSession(const QString& sessionPath);

    QDBusConnection loginBus_;
    QDBusConnection desktopBus_;
    qint64 processId_;
    bool sessionLockWatched_ = false;
    bool powerWatched_ = false;
    bool screenSaverWatched_ = false;
    QString sessionPath_;
    bool poweringOff_ = false;
};
