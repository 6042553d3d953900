/*
 * Turns D-Bus signals about the user's session into eventRaised texts. start() subscribes to the
 * power signals and the screensaver directly, but Lock and Unlock must wait for an asynchronous
 * reply that gives the path of this session's object. That path and the announced power-off are
 * kept as state, from which askSessionEnding decides whether it can answer by itself or must ask
 * the login manager. The sources are not merged, so one locking of the screen may raise the same
 * text more than once.
 */
#include "host/observers/session_events_observer.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

void sessionEventsSay(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }

// The first argument of a signal as a Boolean; absent when it is not one.
std::optional<bool> sessionEventsFlag(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The type must match exactly, because QVariant would also convert numbers and texts to a
    // Boolean; a signal carrying the integer 1 is ignored.
    if (arguments.isEmpty() || arguments.first().metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return arguments.first().toBool();
}

}  // namespace

SessionEventsObserver::SessionEventsObserver(QDBusConnection loginBus, QDBusConnection desktopBus, qint64 processId,
                                             QObject* parent)
    : QObject(parent), loginBus_(std::move(loginBus)), desktopBus_(std::move(desktopBus)), processId_(processId) {}

void SessionEventsObserver::start() {
    if (loginBus_.isConnected()) {
        const bool sleep = loginBus_.connect(kLoginService, kLoginPath, kLoginManagerInterface, u"PrepareForSleep"_s,
                                             this, SLOT(onPrepareForSleep(QDBusMessage)));
        const bool shutdown =
            loginBus_.connect(kLoginService, kLoginPath, kLoginManagerInterface, u"PrepareForShutdown"_s, this,
                              SLOT(onPrepareForShutdown(QDBusMessage)));
        // One failed subscription makes this false, yet the other still delivers its events.
        powerWatched_ = sleep && shutdown;
        resolveSession();
    } else {
        sessionEventsSay(u"No system bus: screen lock, sleep and power-off of the session are not watched."_s);
        // Without a bus this is emitted inside start() itself, so a listener has to be connected
        // before start() is called.
        Q_EMIT sessionResolved(false);
    }
    if (desktopBus_.isConnected()) {
        screenSaverWatched_ =
            desktopBus_.connect(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, u"ActiveChanged"_s, this,
                                SLOT(onScreenSaverActiveChanged(QDBusMessage)));
    } else {
        sessionEventsSay(u"No session bus: the desktop's screensaver is not watched."_s);
    }
}

void SessionEventsObserver::resolveSession() {
    // Lock and Unlock are sent on this session's own object; another user's session
    // locking must not reach this App.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManagerInterface, u"GetSessionByPID"_s);
    // GetSessionByPID takes an unsigned 32-bit argument; without the cast the 64-bit id would give
    // the call a different D-Bus signature.
    call << quint32(processId_);
    auto* watcher = new QDBusPendingCallWatcher(loginBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            sessionEventsSay(u"The login manager did not name this session (%1): screen lock is not watched."_s.arg(
                reply.error().name()));
            Q_EMIT sessionResolved(false);
            return;
        }
        watchSession(reply.value().path());
    });
}

void SessionEventsObserver::watchSession(const QString& sessionPath) {
    // Kept even if the subscriptions below fail, since askSessionEnding needs just the path.
    sessionPath_ = sessionPath;
    const bool lock =
        loginBus_.connect(kLoginService, sessionPath, kLoginSessionInterface, u"Lock"_s, this, SLOT(onSessionLock()));
    const bool unlock = loginBus_.connect(kLoginService, sessionPath, kLoginSessionInterface, u"Unlock"_s, this,
                                          SLOT(onSessionUnlock()));
    sessionLockWatched_ = lock && unlock;
    Q_EMIT sessionResolved(sessionLockWatched_);
}

void SessionEventsObserver::onSessionLock() { Q_EMIT eventRaised(u"screenIsLocked"_s); }

void SessionEventsObserver::onSessionUnlock() { Q_EMIT eventRaised(u"screenIsUnlocked"_s); }

void SessionEventsObserver::onPrepareForSleep(const QDBusMessage& message) {
    // true: going to sleep; false: woken.
    if (auto sleeping = sessionEventsFlag(message))
        Q_EMIT eventRaised(*sleeping ? u"screenIsLocked"_s : u"screenIsUnlocked"_s);
}

void SessionEventsObserver::onPrepareForShutdown(const QDBusMessage& message) {
    // false means a shut-down was called off; nothing to tell.
    const std::optional<bool> shuttingDown = sessionEventsFlag(message);
    if (!shuttingDown) return;
    // Set before the signals go out, so a slot that calls askSessionEnding in response already
    // gets true. A called-off shut-down clears it again.
    poweringOff_ = *shuttingDown;
    if (!poweringOff_) return;
    Q_EMIT eventRaised(u"willPowerOff"_s);
    Q_EMIT sessionEnding();
}

void SessionEventsObserver::askSessionEnding(QObject* context, std::function<void(bool ending)> answer) {
    // These cases need no call: an announced power-off answers true, an unknown session or a
    // missing bus false. The answer is queued so that it comes after this function has returned,
    // as a D-Bus reply would.
    if (poweringOff_ || sessionPath_.isEmpty() || !loginBus_.isConnected()) {
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer), ending = poweringOff_] { answer(ending); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLoginService, sessionPath_, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << QString(kLoginSessionInterface) << u"State"_s;
    // The watcher belongs to the context and goes with it, in which case the answer is never
    // given.
    auto* watcher = new QDBusPendingCallWatcher(loginBus_.asyncCall(call, kSessionStateTimeoutMs), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QDBusVariant> reply = *finished;
                // A timeout arrives as an error reply and so counts as not ending. The property
                // comes wrapped in a D-Bus variant, which has to be opened before its text can be
                // compared.
                answer(!reply.isError() && reply.value().variant().toString() == u"closing");
            });
}

void SessionEventsObserver::onScreenSaverActiveChanged(const QDBusMessage& message) {
    if (auto active = sessionEventsFlag(message))
        Q_EMIT eventRaised(*active ? u"screenIsLocked"_s : u"screenIsUnlocked"_s);
}
