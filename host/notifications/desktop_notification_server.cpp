/*
 * Sends notifications to the desktop's notification service over D-Bus and passes its signals on
 * as Qt signals. show() makes an asynchronous call whose reply gives the id the service chose;
 * close() takes that id and both signals carry it, so it links them. Without a bus connection
 * nothing is sent: show() reports "unavailable" and close() just returns.
 */
#include "host/notifications/desktop_notification_server.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// How long the service may take to take a notification.
constexpr int kDesktopNotificationTimeoutMs = 10000;

}  // namespace

DesktopNotificationServer::DesktopNotificationServer(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // The slots take the whole message and check the arguments themselves, so a signal with
    // unexpected ones is dropped there.
    bus_.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(QDBusMessage)));
    bus_.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this, SLOT(onClosed(QDBusMessage)));
}

bool DesktopNotificationServer::isAvailable() const {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    // Both questions wait for the bus to answer, and a failed reply counts as no.
    const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(kService);
    if (registered.isValid() && registered.value()) return true;
    // Many daemons are started by the bus at the first notification: one it can start counts.
    const QDBusReply<QStringList> activatable = bus_.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

// Any name that begins with the Spawn prefix counts, such as one ending in Spawn.ChildExited;
// org.freedesktop.DBus.Error.AccessDenied matches nothing here and is a refusal.
bool DesktopNotificationServer::meansNoService(const QString& errorName) {
    // Nobody serves notifications, or the bus could not start the daemon that would (it
    // crashed or is missing): worth asking again later, unlike a refusal.
    return errorName == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
           errorName == u"org.freedesktop.DBus.Error.Disconnected" ||
           errorName == u"org.freedesktop.DBus.Error.NameHasNoOwner" ||
           errorName.startsWith(u"org.freedesktop.DBus.Error.Spawn.");
}

QString DesktopNotificationServer::unavailableMessage() {
    return u"No notification service is running on the session bus."_s;
}

// shown is called before show() returns when the bus is not connected, and otherwise later from
// the event loop, so callers must cope with both.
void DesktopNotificationServer::show(const DesktopNotificationContent& content, Shown shown) {
    if (!bus_.isConnected()) {
        shown(platform::Error{u"unavailable"_s, unavailableMessage()});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
    const QVariantMap hints{
        {u"urgency"_s, QVariant::fromValue(uchar(1))},
        {u"sound-name"_s, u"message-new-instant"_s},
        {u"desktop-entry"_s, u"kestrova"_s},
    };
    // D-Bus arguments are typed, so order and width matter: urgency has to be a byte, hence uchar,
    // and the last argument a signed 32-bit number, where -1 leaves the time on screen to the
    // service.
    call << u"Kestrova"_s << content.replaces << QString() << content.title << content.body << content.actions << hints
         << qint32(-1);
    // The watcher is a child of this object: if this object is destroyed first, the watcher goes
    // too and shown is not called.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kDesktopNotificationTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [shown = std::move(shown)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A reply that carries something other than a uint also becomes an error here.
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            const QDBusError error = reply.error();
            const bool absent = error.type() == QDBusError::Disconnected || meansNoService(error.name());
            // "unavailable" only when nobody serves notifications: worth asking again later.
            shown(absent ? platform::Error{u"unavailable"_s, unavailableMessage()}
                         : platform::Error{
                               u"failed-precondition"_s,
                               u"The notification service refused the notification (%1)."_s.arg(error.name())});
            return;
        }
        shown(reply.value());
    });
}

void DesktopNotificationServer::close(uint serverId) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"CloseNotification"_s);
    call << serverId;
    bus_.asyncCall(call);
}

void DesktopNotificationServer::onActionInvoked(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // toUInt() can turn a value of the wrong type into 0, which would pass for an id, so count and
    // types are checked first.
    if (arguments.size() < 2 || arguments[0].metaType() != QMetaType::fromType<uint>() ||
        arguments[1].metaType() != QMetaType::fromType<QString>())
        return;
    Q_EMIT actionInvoked(arguments[0].toUInt(), arguments[1].toString());
}

void DesktopNotificationServer::onClosed(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Only the id is needed; further arguments are ignored.
    if (arguments.isEmpty() || arguments[0].metaType() != QMetaType::fromType<uint>()) return;
    Q_EMIT closed(arguments[0].toUInt());
}
