/*
 * Receives PostgreSQL notifications through a socket notifier and brings the subscription back
 * after a break. start() checks the channel names and makes the first attempt; onReadable()
 * delivers what arrives, and an error there goes to connectionLost(), which starts the timer for
 * retry(). Both start() and retry() subscribe through connectAndListen(). The notifier and the
 * timer need a running event loop on the object's thread.
 */
#include "platform/postgres/pg_notification_listener.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPgNotifications, "kestrova.postgres.notifications")

namespace platform::postgres {

PgNotificationListener::PgNotificationListener(QString connectionString, QStringList channels,
                                               NotificationHandler onNotification, std::function<void()> onResubscribed,
                                               QObject* parent)
    : QObject(parent),
      connectionString_(std::move(connectionString)),
      channels_(std::move(channels)),
      onNotification_(std::move(onNotification)),
      onResubscribed_(std::move(onResubscribed)) {
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &PgNotificationListener::retry);
}

// The notifier has no parent, so it is deleted by hand, and before connection_ goes with the
// members, so that it never watches a closed socket.
PgNotificationListener::~PgNotificationListener() { delete notifier_; }

// One letter and up to 62 more characters make 63, the length PostgreSQL keeps of a name by
// default. Lower case matters because LISTEN quotes the name, while an unquoted NOTIFY folds its
// own to lower case.
bool PgNotificationListener::isValidChannel(const QString& channel) {
    static const QRegularExpression pattern(u"^[a-z][a-z0-9_]{0,62}$"_s);
    return pattern.match(channel).hasMatch();
}

int PgNotificationListener::backendPid() const { return connection_ ? PQbackendPID(connection_->handle()) : 0; }

// All names are checked before connecting, so a refused one starts no retries. After a failed
// connection the error is returned although the timer goes on trying.
Expected<void> PgNotificationListener::start() {
    for (const QString& channel : channels_)
        if (!isValidChannel(channel))
            return Error{u"invalid-argument"_s, u"Not a channel name this program uses: %1"_s.arg(channel)};
    nextDelay_ = retryDelay_;
    auto listening = connectAndListen();
    // Keeps trying: a server that comes up later is heard from then on.
    if (!listening) retryTimer_.start(nextDelay_);
    return listening;
}

Expected<void> PgNotificationListener::connectAndListen() {
    delete notifier_;
    notifier_ = nullptr;
    auto opened = PgConnection::open(connectionString_);
    if (!opened) return opened.error();
    for (const QString& channel : channels_) {
        // LISTEN takes no parameters; the name was checked against isValidChannel.
        if (auto listened = (*opened)->run("LISTEN \"" + channel.toUtf8() + '"'); !listened) return listened;
    }
    // Taken over only after every LISTEN succeeded; on an earlier return the half-subscribed
    // connection is dropped with `opened`.
    connection_ = std::move(*opened);
    notifier_ = new QSocketNotifier(qintptr(connection_->socket()), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &PgNotificationListener::onReadable);
    return {};
}

void PgNotificationListener::onReadable() {
    if (!connection_) return;
    auto received = connection_->takeNotifications();
    if (!received) return connectionLost(received.error().message);
    for (const auto& notification : *received) onNotification_(notification);
}

void PgNotificationListener::connectionLost(const QString& why) {
    qCWarning(lcPgNotifications) << "The notification connection was lost:" << why;
    // The notifier goes before the connection closes its socket.
    delete notifier_;
    notifier_ = nullptr;
    connection_.reset();
    retryTimer_.start(nextDelay_);
}

void PgNotificationListener::retry() {
    if (auto listening = connectAndListen(); !listening) {
        // Doubled before the next wait: 200 ms becomes 400, 800 and so on to 51200, then stays at
        // 60000.
        nextDelay_ = std::min<std::chrono::milliseconds>(nextDelay_ * 2, std::chrono::minutes(1));
        qCWarning(lcPgNotifications) << "Listening again failed:" << listening.error().message;
        retryTimer_.start(nextDelay_);
        return;
    }
    nextDelay_ = retryDelay_;
    // Called only once LISTEN is in force, so a change made while the owner catches up is notified
    // as well.
    if (onResubscribed_) onResubscribed_();
}

}  // namespace platform::postgres
