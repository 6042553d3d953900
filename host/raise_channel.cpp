/*
 * Lets a second start ask the program already running on the same data folder to come forward. The
 * listener answers a fixed request over a local socket and emits raiseRequested; requestRaise
 * plays the caller and reports through a callback whether the answer came. Both must use the same
 * name, which socketName derives from the folder.
 */
#include "host/raise_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kRaised = "raised\n";
}  // namespace

RaiseListener::RaiseListener(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // The socket file is the user's own: another account cannot ask, nor listen in its place.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting callers, so the queue is emptied.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A short, known request; anything else is dropped unanswered.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // The request may arrive in pieces; until all six bytes are there they stay in the
                // socket's buffer for the next readyRead.
                if (socket->bytesAvailable() < kRaise.size()) return;
                const QByteArray request = socket->read(kRaise.size());
                if (request == kRaise) {
                    Q_EMIT raiseRequested();
                    socket->write(kRaised.data(), kRaised.size());
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
            // A caller that never speaks does not keep the connection.
            QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        }
    });
}

QString RaiseListener::socketName(const QString& dataFolder) {
    // Resolving links gives two spellings of one folder the same name. The result is empty for a
    // folder that does not exist, hence the fallback.
    QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir(dataFolder).absolutePath();
    // Short enough for a socket path, and without the folder's name in the open.
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return u"kestrova-"_s + QString::fromLatin1(digest);
}

bool RaiseListener::listen(const QString& name) {
    // A socket file left by a crashed program would otherwise make listen() fail.
    QLocalServer::removeServer(name);
    if (server_->listen(name)) return true;
    qWarning("A second start on this data folder cannot reach this program: %s", qPrintable(server_->errorString()));
    return false;
}

void requestRaise(const QString& name, int timeoutMs, std::function<void(bool)> done, QObject* context) {
    auto* socket = new QLocalSocket(context);
    // The handlers below each hold a copy of once, so the callback sits in shared storage where
    // the first outcome can take it from all of them.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto once = [socket, finish](bool answered) {
        if (!*finish) return;
        // Emptied before abort(), whose own signals could lead back into once.
        auto callback = std::exchange(*finish, {});
        socket->abort();
        socket->deleteLater();
        callback(answered);
    };
    QObject::connect(socket, &QLocalSocket::connected, socket,
                     [socket] { socket->write(kRaise.data(), kRaise.size()); });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, once] {
        if (socket->bytesAvailable() >= kRaised.size()) once(socket->read(kRaised.size()) == kRaised);
    });
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [once] { once(false); });
    // Covers both connecting and waiting for the answer. The timer is bound to the socket, so it
    // lapses when the socket is deleted.
    QTimer::singleShot(timeoutMs, socket, [once] { once(false); });
    // Comes last because a local connection can succeed or fail within this very call.
    socket->connectToServer(name);
}
