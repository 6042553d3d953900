/*
 * Gives tests a D-Bus daemon of their own and lets them play a service on it. The first use of
 * PrivateBus::instance() starts the daemon and keeps the address it prints; BusConnection opens
 * separately named connections to that address. FakeBusService holds one such connection, records
 * the calls that come in and answers them through its handler, while waitFor turns the event loop.
 */
#include "tests/host/support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <csignal>

using namespace Qt::StringLiterals;

namespace testing_support {

PrivateBus& PrivateBus::instance() {
    static PrivateBus bus;
    return bus;
}

// Each early return leaves address_ empty, so isRunning() is false, and daemonPid_ at 0.
// configFolder is fully built before the bus object, so at exit it is removed after ~PrivateBus
// has signalled the daemon.
PrivateBus::PrivateBus() {
    // Kept for the life of the process; the daemon is ended by its id when the tests end.
    // A bus of the session kind that starts no service the machine has installed (a
    // notification daemon would answer in place of the test's own stand-in).
    static QTemporaryDir configFolder;
    const QString config = QDir(configFolder.path()).filePath(u"bus.conf"_s);
    QFile configFile(config);
    if (!configFile.open(QIODevice::WriteOnly) ||
        configFile.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n") < 0)
        return;
    configFile.close();
    auto& daemon = *new QProcess;
    daemon.setProgram(u"dbus-daemon"_s);
    // --nofork keeps the daemon our direct child: the id stored below is its own, and the
    // parent-death signal is not lost in a fork.
    daemon.setArguments({u"--config-file="_s + config, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s,
                         u"--address=unix:tmpdir=/tmp"_s});
    daemon.setStandardErrorFile(QProcess::nullDevice());
    // A test process that crashes takes its daemon with it.
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon.start();
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon.readLine()).trimmed();
    daemonPid_ = daemon.processId();
}

PrivateBus::~PrivateBus() {
    // Id 0 would signal the whole process group, this test program included.
    if (daemonPid_ > 0) ::kill(pid_t(daemonPid_), SIGTERM);
}

namespace {
int privateBusConnectionCount = 0;
}

// connectToBus returns the existing connection for a name in use, so the counter gives
// kestrova-test-1, then kestrova-test-2. name_ is declared first and is ready when passed on.
BusConnection::BusConnection()
    : name_(u"kestrova-test-%1"_s.arg(++privateBusConnectionCount)),
      connection_(QDBusConnection::connectToBus(PrivateBus::instance().address(), name_)) {}

BusConnection::~BusConnection() { QDBusConnection::disconnectFromBus(name_); }

class FakeBusService::Object : public QDBusVirtualObject {
public:
    explicit Object(Handler handler) : handler_(std::move(handler)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Recorded first, so a handler that reads calls() finds the current call in it.
        calls_.push_back(message);
        const QDBusMessage reply = handler_(message);
        if (message.isReplyRequired()) connection.send(reply);
        return true;
    }
    std::vector<QDBusMessage> calls_;

private:
    Handler handler_;
};

FakeBusService::FakeBusService(const QString& serviceName, const QString& objectPath, Handler handler)
    : service_(serviceName), path_(objectPath), object_(std::make_unique<Object>(std::move(handler))) {
    // The object comes before the name, so a client that sees the name can already be answered.
    registered_ = connection_->registerVirtualObject(path_, object_.get(), QDBusConnection::SubPath) &&
                  connection_->registerService(service_);
}

FakeBusService::~FakeBusService() {
    connection_->unregisterService(service_);
    connection_->unregisterObject(path_);
}

void FakeBusService::emitSignal(const QString& path, const QString& interface, const QString& name,
                                const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    connection_->send(message);
}

// The list is live: a call handled while the reference is held may move its elements, whereas
// callsOf returns copies.
const std::vector<QDBusMessage>& FakeBusService::calls() const { return object_->calls_; }

std::vector<QDBusMessage> FakeBusService::callsOf(const QString& member) const {
    std::vector<QDBusMessage> found;
    for (const QDBusMessage& call : object_->calls_)
        if (call.member() == member) found.push_back(call);
    return found;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Checked after the condition, so a condition that already holds succeeds even with a
        // timeout of 0.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return true;
}

}  // namespace testing_support
