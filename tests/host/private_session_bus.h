#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>

#include <vector>

namespace host_testing {

// A session bus of the test's own (a dbus-daemon it starts and ends), so tests never
// touch the user's bus and can register services such as a stand-in for logind.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isConnected() const { return connection().isConnected(); }
    // A new client connection to the bus, under its own name.
    QDBusConnection connect(const QString& name);
    QDBusConnection connection() const;
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
    QString name_;
    QStringList clients_;
};

// Records the signals of one name that arrive on a connection.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    SignalRecorder(QDBusConnection connection, const QString& path, const QString& interface, const QString& name);

    // Runs the event loop until `count` signals are in, at most five seconds: they come
    // from another process, through the bus.
    bool waitFor(size_t count);

    std::vector<QDBusMessage> received;

private Q_SLOTS:
    void record(const QDBusMessage& message) { received.push_back(message); }
};

}  // namespace host_testing
