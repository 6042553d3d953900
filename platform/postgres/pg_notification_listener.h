#pragma once

#include "platform/core/expected.h"
#include "platform/postgres/pg_connection.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform::postgres {

// LISTENs on a connection of its own and hands each notification to `onNotification`
// on the thread it lives on, woken by the connection's socket (no polling). When the
// connection breaks it opens a new one (first after `retryDelay`, doubling up to a
// minute), LISTENs again and calls `onResubscribed`: notifications sent meanwhile are
// lost, so the owner reads what changed since the last one it saw.
class PgNotificationListener : public QObject {
    Q_OBJECT
public:
    using NotificationHandler = std::function<void(const PgConnection::Notification&)>;
    // Channel names are the program's own identifiers (lower-case letters, digits and
    // "_", starting with a letter); any other is refused at start().
    PgNotificationListener(QString connectionString, QStringList channels, NotificationHandler onNotification,
                           std::function<void()> onResubscribed = {}, QObject* parent = nullptr);
    ~PgNotificationListener() override;

    // Connects and LISTENs: once it returns, every NOTIFY committed after it is heard.
    // When the server cannot be reached it goes on trying as after a lost connection
    // (and calls onResubscribed once it is back).
    Expected<void> start();
    bool isListening() const { return connection_ && notifier_; }
    void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }

    // For tests: the server-side process id of the listening connection, so a test can
    // end it with pg_terminate_backend and watch the listener come back.
    int backendPid() const;

    static bool isValidChannel(const QString& channel);

private:
    Expected<void> connectAndListen();
    void onReadable();
    void connectionLost(const QString& why);
    void retry();

    QString connectionString_;
    QStringList channels_;
    NotificationHandler onNotification_;
    std::function<void()> onResubscribed_;
    std::unique_ptr<PgConnection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retryTimer_;
    std::chrono::milliseconds retryDelay_{200};
    std::chrono::milliseconds nextDelay_{200};
};

}  // namespace platform::postgres
