#pragma once

#include "platform/http/http_host.h"
#include "platform/http/http_request_head.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace platform {

struct HttpRoutes;

// One caller's connection, on the host's own thread: reads requests one at a time
// within the limits, answers what it can refuse itself, and hands each complete
// request on (`dispatch`); the next request is read once the answer has gone out.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(HttpConnection*, HttpRequest)>;

    HttpConnection(QTcpSocket* socket, const HttpLimits& limits, quint16 port, const HttpRoutes& routes,
                   Dispatch dispatch, QObject* parent);
    ~HttpConnection() override;

    // The answer to the request that was dispatched last.
    void answer(const HttpResponse& response);
    // Waiting for a next request with nothing of it sent yet.
    bool idle() const;
    // Ends the connection at once, to make room for another.
    void drop();

    // The first lines of an answer; `close` adds "Connection: close".
    static QByteArray responseHead(int status, const QByteArray& contentType, qint64 length, bool close);

private:
    enum class State { ReadingHead, ReadingBody, Dispatched, Closing };

    void readAvailable();
    void process();
    void acceptHead(HttpRequestHead head);
    void refuse(const HttpRefusal& refusal);
    void send(const HttpResponse& response, bool close);
    void close();
    bool addressedToUs(const HttpRequestHead& head) const;
    bool fromAnotherSite(const HttpRequestHead& head) const;

    QTcpSocket* socket_;
    const HttpLimits limits_;
    const quint16 port_;
    const HttpRoutes& routes_;
    Dispatch dispatch_;
    State state_ = State::ReadingHead;
    QByteArray buffer_;
    HttpRequestHead head_;
    qint64 bodyLength_ = 0;
    bool closeAfterAnswer_ = false;
    bool headRequest_ = false;
    QTimer headerTimer_;
    QTimer bodyTimer_;
    QTimer idleTimer_;
    QTimer lingerTimer_;
};

}  // namespace platform
