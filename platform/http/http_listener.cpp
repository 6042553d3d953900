#include "platform/http/http_listener.h"

#include "platform/http/http_connection.h"
#include "platform/http/http_routes.h"
#include "platform/value/value_json.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace platform {

HttpListener::HttpListener(HttpLimits limits, const HttpRoutes& routes, Dispatch dispatch)
    : limits_(std::move(limits)), routes_(routes), dispatch_(std::move(dispatch)) {}

HttpListener::~HttpListener() = default;

quint16 HttpListener::listen(quint16 port) {
    server_ = new QTcpServer(this);
    if (!server_->listen(QHostAddress::LocalHost, port)) return 0;
    port_ = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, &HttpListener::acceptPending);
    return port_;
}

void HttpListener::acceptPending() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // A connection kept open for a next request gives way to a new caller; when every
        // connection is busy, the new caller is told at once and its descriptor given back.
        if (int(connections_.size()) >= limits_.maxConnections && !dropIdleConnection()) {
            const QByteArray body = toJson(Value(ValueMap{
                {u"error"_s, ValueMap{{u"status"_s, u"unavailable"_s}, {u"message"_s, u"Too many connections"_s}}}}));
            socket->write(HttpConnection::responseHead(503, "application/json; charset=utf-8", body.size(), true) + body);
            socket->flush();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new HttpConnection(
            socket, limits_, port_, routes_,
            [this](HttpConnection* from, HttpRequest request) {
                const quint64 exchange = nextExchange_++;
                waiting_.insert(exchange, from);
                dispatch_(exchange, std::move(request));
            },
            this);
        connections_.push_back(connection);
        connect(connection, &QObject::destroyed, this, [this, connection] { std::erase(connections_, connection); });
    }
}

bool HttpListener::dropIdleConnection() {
    for (HttpConnection* connection : connections_)
        if (connection->idle()) {
            std::erase(connections_, connection);
            connection->drop();
            return true;
        }
    return false;
}

void HttpListener::answer(quint64 exchange, const HttpResponse& response) {
    const QPointer<HttpConnection> connection = waiting_.take(exchange);
    if (connection) connection->answer(response);
}

}  // namespace platform
