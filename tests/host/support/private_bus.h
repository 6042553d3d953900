#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

// The arguments that start a test's own dbus-daemon: a session bus over a socket in
// /tmp that activates no service, so no program installed on the machine (a
// notification daemon, say) ever answers in a test.
QStringList privateBusDaemonArguments();

// A D-Bus daemon of the test process's own, started at first use and ended with the
// process, so tests never touch the machine's buses.
class PrivateBus {
public:
    static PrivateBus& instance();
    ~PrivateBus();

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

private:
    PrivateBus();
    QString address_;
    qint64 daemonPid_ = 0;
};

// One connection to the private bus, closed when the handle goes.
class BusConnection {
public:
    BusConnection();
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    QDBusConnection& operator*() { return connection_; }
    QDBusConnection* operator->() { return &connection_; }
    QDBusConnection connection() const { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
};

// A service on the private bus whose one object answers method calls with a handler,
// and sends signals as the real service would.
class FakeBusService {
public:
    // Returns the reply: call.createReply(...) or call.createErrorReply(...).
    using Handler = std::function<QDBusMessage(const QDBusMessage& call)>;

    FakeBusService(const QString& serviceName, const QString& objectPath, Handler handler);
    ~FakeBusService();

    bool isRegistered() const { return registered_; }
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QList<QVariant>& arguments);
    void emitSignal(const QString& interface, const QString& name, const QList<QVariant>& arguments) {
        emitSignal(path_, interface, name, arguments);
    }
    // Every call the service received, in order.
    const std::vector<QDBusMessage>& calls() const;
    std::vector<QDBusMessage> callsOf(const QString& member) const;

private:
    class Object;
    BusConnection connection_;
    QString service_;
    QString path_;
    std::unique_ptr<Object> object_;
    bool registered_ = false;
};

// Runs the event loop (waiting for D-Bus traffic) until `condition` holds; false when
// it did not within the bound.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace testing_support
