#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <mutex>
#include <vector>

namespace host_testing {

// A stand-in for a system service (logind, the systemd user manager) on a test's private
// bus: it records every call to its one object and answers each with an empty reply, or
// with the error the test sets. It answers from a thread of its own, so code under test
// may wait for the answer on the main thread.
class FakeBusService : public QDBusVirtualObject {
public:
    FakeBusService(QDBusConnection connection, const QString& service, const QString& path);
    ~FakeBusService() override;

    struct Call {
        QString interface;
        QString method;
        QList<QVariant> arguments;
    };
    std::vector<Call> calls() const;
    void answerWithError(const QString& errorName);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    QDBusConnection connection_;
    QString service_;
    QString path_;
    QThread thread_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    QString errorName_;
};

}  // namespace host_testing
