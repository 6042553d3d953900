#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace host_testing {

// Writes a session bus configuration into `folder` and returns its path. Unlike the
// machine's own, it names no service folders but the given ones, so what is installed on
// the machine (a notification daemon) is never started on a test's bus.
QString sealedBusConfiguration(const QString& folder, const QStringList& serviceFolders = {});

// A session bus of the test's own (a dbus-daemon it starts and ends), so tests never
// touch the user's bus and can register services such as a stand-in for logind.
// `serviceFolders` hold the only services the bus may start on demand.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QStringList& serviceFolders = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isConnected() const { return connection().isConnected(); }
    // A new client connection to the bus, under its own name.
    QDBusConnection connect(const QString& name);
    QDBusConnection connection() const;
    const QString& address() const { return address_; }

private:
    QTemporaryDir configFolder_;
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
