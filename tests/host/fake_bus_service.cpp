/*
 * Serves one D-Bus object from a worker thread, while the test reads the recorded calls and sets
 * the error from its own thread. The mutex guards both of these shared values.
 */
#include "tests/host/fake_bus_service.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace host_testing {

FakeBusService::FakeBusService(QDBusConnection connection, const QString& service, const QString& path)
    : connection_(std::move(connection)), service_(service), path_(path) {
    thread_.start();
    moveToThread(&thread_);
    EXPECT_TRUE(connection_.registerVirtualObject(path_, this));
    EXPECT_TRUE(connection_.registerService(service_));
}

FakeBusService::~FakeBusService() {
    connection_.unregisterService(service_);
    connection_.unregisterObject(path_);
    QThread* main = QCoreApplication::instance()->thread();
    // A QObject can only be moved away by the thread it lives in, so the move runs there. The
    // blocking call ensures it is done before that thread is told to quit.
    QMetaObject::invokeMethod(
        this, [this, main] { moveToThread(main); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

std::vector<FakeBusService::Call> FakeBusService::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeBusService::answerWithError(const QString& errorName) {
    std::lock_guard lock(mutex_);
    errorName_ = errorName;
}

bool FakeBusService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    QString errorName;
    {
        // The call is recorded before the reply goes out, so a caller that has its answer also
        // finds the call in calls().
        std::lock_guard lock(mutex_);
        calls_.push_back({message.interface(), message.member(), message.arguments()});
        errorName = errorName_;
    }
    connection.send(errorName.isEmpty() ? message.createReply()
                                        : message.createErrorReply(errorName, QStringLiteral("refused by the test")));
    return true;
}

}  // namespace host_testing
