#pragma once

#include "platform/http/http_host.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTcpServer;

namespace platform {

class HttpConnection;
struct HttpRoutes;

// The listening side of the host, living on the host's own thread: accepts
// connections up to the limit and routes each complete request out as an exchange
// number, to which the answer comes back.
class HttpListener : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(quint64 exchange, HttpRequest request)>;

    HttpListener(HttpLimits limits, const HttpRoutes& routes, Dispatch dispatch);
    ~HttpListener() override;

    // Call on the listener's thread. Gives the port, or 0.
    quint16 listen(quint16 port);
    // Whether the last listen failed because another program holds the port.
    bool addressInUse() const { return addressInUse_; }
    // The answer to an exchange; dropped when its caller has gone.
    void answer(quint64 exchange, const HttpResponse& response);

private:
    void acceptPending();
    // Ends the connection (of `peer`, when given) that has waited longest for a next
    // request; false when none waits.
    bool dropIdleConnection(const QString* peer);
    // Ends the connection (of `peer`, when given) whose request head has been arriving
    // longest, when that is longer than the grace; false when there is none.
    bool dropSlowHead(const QString* peer);
    // Makes room for a new connection of `peer` within the bounds; false when none is made.
    bool makeRoomFor(const QString& peer);
    void dispatchFrom(HttpConnection* from, HttpRequest request);

    const HttpLimits limits_;
    const HttpRoutes& routes_;
    Dispatch dispatch_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    bool addressInUse_ = false;
    std::vector<HttpConnection*> connections_;  // oldest first
    quint64 nextExchange_ = 1;
    QHash<quint64, QPointer<HttpConnection>> waiting_;
};

}  // namespace platform
