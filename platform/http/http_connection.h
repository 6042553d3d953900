#pragma once

#include "platform/http/http_host.h"
#include "platform/http/http_request_head.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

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
    // Answered a request and waits for a next one with nothing of it sent yet.
    bool idle() const;
    // How long the head of the request being read has been arriving (on a new
    // connection, since it was made); none when waiting for a next request or past the head.
    std::optional<std::chrono::milliseconds> headArriving() const;
    // The caller's network address.
    const QString& peer() const { return peer_; }
    // Whether the request being handled, or the one last handed on, carries an identity
    // token ("Authorization: Bearer"), and whether one without is being handled now.
    bool carriesToken() const { return carriesToken_; }
    bool busyWithoutToken() const { return state_ == State::Dispatched && !carriesToken_; }
    // Ends the connection at once, to make room for another.
    void drop();

    // The first lines of an answer; `close` adds "Connection: close".
    static QByteArray responseHead(const HttpResponse& response, bool close);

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
    QElapsedTimer headStarted_;  // since the first byte of the head being read, or the connection's start
    bool carriesToken_ = false;
    bool answered_ = false;  // a request has been answered: no longer a new connection
    QString peer_;
};

}  // namespace platform
