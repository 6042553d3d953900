/*
 * Takes in callers on the loopback port and carries requests and answers between their connections
 * and the host. Each accepted socket becomes an HttpConnection, which calls back into dispatchFrom
 * once a request is complete; the request then leaves under an exchange number, and answer() uses
 * that number to find the connection again. The list of connections is the shared state: the
 * bounds on callers, the choice of whom to drop and the places kept for token holders are all
 * worked out from it. listen() must succeed before anything arrives.
 */
#include "platform/http/http_listener.h"

#include "platform/http/http_connection.h"
#include "platform/http/http_routes.h"
#include "platform/value/value_json.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

HttpListener::HttpListener(HttpLimits limits, const HttpRoutes& routes, Dispatch dispatch)
    : limits_(std::move(limits)), routes_(routes), dispatch_(std::move(dispatch)) {}

HttpListener::~HttpListener() = default;

// Gives the bound port, or 0 on failure, with the cause kept for addressInUse(). The host calls
// this on the listener's thread, so the server made here belongs to that thread.
quint16 HttpListener::listen(quint16 port) {
    server_ = new QTcpServer(this);
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        addressInUse_ = server_->serverError() == QAbstractSocket::AddressInUseError;
        return 0;
    }
    port_ = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, &HttpListener::acceptPending);
    return port_;
}

void HttpListener::acceptPending() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // A connection kept open for a next request, or one whose head is slow to come,
        // gives way to a new caller; when every connection is busy, the new caller is told
        // at once and its descriptor given back.
        if (!makeRoomFor(socket->peerAddress().toString())) {
            const HttpResponse busy = HttpResponse::error(503, u"unavailable"_s, u"Too many connections"_s);
            socket->write(HttpConnection::responseHead(busy, true) + busy.body);
            // abort() throws away unsent bytes, so the answer is pushed to the system first.
            socket->flush();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The constructor may already read and dispatch a request before the connection is listed
        // below; dispatchFrom copes, as it leaves `from` out of its counts.
        auto* connection = new HttpConnection(
            socket, limits_, port_, routes_,
            [this](HttpConnection* from, HttpRequest request) { dispatchFrom(from, std::move(request)); }, this);
        connections_.push_back(connection);
        connect(connection, &QObject::destroyed, this, [this, connection] { std::erase(connections_, connection); });
    }
}

// Called before the newcomer is listed, so reaching a bound already means one must go: at 48 per
// peer, the 49th needs a drop. Closing connections count until destroyed, yet cannot be chosen.
bool HttpListener::makeRoomFor(const QString& peer) {
    const auto fromPeer = std::count_if(connections_.begin(), connections_.end(),
                                        [&peer](HttpConnection* c) { return c->peer() == peer; });
    // A peer at its own bound makes room among its own connections only.
    if (fromPeer >= limits_.maxConnectionsPerPeer) return dropIdleConnection(&peer) || dropSlowHead(&peer);
    if (int(connections_.size()) >= limits_.maxConnections) return dropIdleConnection(nullptr) || dropSlowHead(nullptr);
    return true;
}

bool HttpListener::dropIdleConnection(const QString* peer) {
    for (HttpConnection* connection : connections_)
        if ((!peer || connection->peer() == *peer) && connection->idle()) {
            // Taken off the list now, since drop() deletes later and the place must be free at
            // once.
            std::erase(connections_, connection);
            connection->drop();
            return true;
        }
    return false;
}

bool HttpListener::dropSlowHead(const QString* peer) {
    HttpConnection* slowest = nullptr;
    // Starts below zero so that a head with an age of 0 ms can still be chosen when the grace is
    // 0.
    std::chrono::milliseconds longest{-1};
    for (HttpConnection* connection : connections_) {
        if (peer && connection->peer() != *peer) continue;
        const auto arriving = connection->headArriving();
        if (arriving && *arriving >= limits_.slowHeadGrace && *arriving > longest) {
            slowest = connection;
            longest = *arriving;
        }
    }
    if (!slowest) return false;
    std::erase(connections_, slowest);
    slowest->drop();
    return true;
}

void HttpListener::dispatchFrom(HttpConnection* from, HttpRequest request) {
    // The connections kept for signed-in callers are kept in all and within each peer's
    // share, so a peer at its bound still has them.
    const int reserved = std::clamp(limits_.reservedForSignedIn, 0, limits_.maxConnections / 4);
    const int reservedOfPeer = std::clamp(limits_.reservedForSignedIn, 0, limits_.maxConnectionsPerPeer / 4);
    const auto busyWithoutToken = std::count_if(connections_.begin(), connections_.end(), [from](HttpConnection* c) {
        return c != from && c->busyWithoutToken();
    });
    const auto busyOfPeer = std::count_if(connections_.begin(), connections_.end(), [from](HttpConnection* c) {
        return c != from && c->peer() == from->peer() && c->busyWithoutToken();
    });
    if (!from->carriesToken() && (busyWithoutToken >= limits_.maxConnections - reserved ||
                                  busyOfPeer >= limits_.maxConnectionsPerPeer - reservedOfPeer)) {
        // Answered from the event loop: the connection is still inside its own reading.
        QMetaObject::invokeMethod(
            from,
            [connection = QPointer<HttpConnection>(from)] {
                if (connection)
                    connection->answer(HttpResponse::error(503, u"unavailable"_s, u"Too many requests at once"_s));
            },
            Qt::QueuedConnection);
        return;
    }
    const quint64 exchange = nextExchange_++;
    waiting_.insert(exchange, from);
    dispatch_(exchange, std::move(request));
}

void HttpListener::answer(quint64 exchange, const HttpResponse& response) {
    // Taking the entry out means a second answer to the same exchange finds nothing.
    const QPointer<HttpConnection> connection = waiting_.take(exchange);
    if (connection) connection->answer(response);
}

}  // namespace platform
