/*
 * Starts a dbus-daemon, reads the address it prints and opens named client connections to that
 * address. Bus names come from a counter, and client names build on them. The signal recorder
 * subscribes through such a connection and gathers messages while its wait runs the event loop.
 */
#include "tests/host/private_session_bus.h"

#include "tests/host/support/private_bus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace host_testing {

PrivateSessionBus::PrivateSessionBus() {
    static int started = 0;
    name_ = u"kestrova-test-bus-%1"_s.arg(++started);
    daemon_.start(u"dbus-daemon"_s, testing_support::privateBusDaemonArguments());
    if (!daemon_.waitForStarted(5000)) {
        ADD_FAILURE() << "dbus-daemon could not be started";
        return;
    }
    // Output may arrive in pieces, so this waits for a whole line. It gives up when nothing comes
    // for five seconds or the daemon ends; the address may then be empty and the check below
    // fails.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {}
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    EXPECT_TRUE(connection().isConnected()) << address_.toStdString();
}

PrivateSessionBus::~PrivateSessionBus() {
    for (const QString& client : clients_) QDBusConnection::disconnectFromBus(client);
    QDBusConnection::disconnectFromBus(name_);
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
    // Connections are named process-wide; the bus's name keeps them apart from those of
    // an earlier test's bus.
    clients_.append(name_ + u'-' + name);
    return QDBusConnection::connectToBus(address_, clients_.last());
}

// Qt returns the open connection when the name is already in use, so repeated calls share one.
QDBusConnection PrivateSessionBus::connection() const { return QDBusConnection::connectToBus(address_, name_); }

SignalRecorder::SignalRecorder(QDBusConnection connection, const QString& path, const QString& interface,
                               const QString& name) {
    // An empty service name accepts the signal from any sender.
    EXPECT_TRUE(connection.connect(QString(), path, interface, name, this, SLOT(record(QDBusMessage))));
    // A round trip through the bus: the match rule is in place once it returns.
    connection.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                   u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
}

bool SignalRecorder::waitFor(size_t count) {
    const QDeadlineTimer deadline(5000);
    // `count` is a total since the recorder was made, so signals already in count too.
    while (received.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(deadline.remainingTime()));
    return received.size() >= count;
}

}  // namespace host_testing
