#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace platform {

// One request as a handler sees it.
struct HttpRequest {
    QByteArray method;  // "GET", "POST", …
    QString path;       // percent-encoded, as sent ("/v0/b/bucket/o/a%2Fb.txt")
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString peerAddress;  // the caller's address ("127.0.0.1")

    // The first header of that name, compared without regard to case; empty when none.
    QByteArray header(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    // Further header lines. The host adds its security headers (nosniff, no-store, a
    // "sandbox" Content-Security-Policy, no referrer, no framing) to every answer; a
    // response that names one of them itself (a page that runs its own script) keeps
    // its own.
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpResponse json(const Value& value, int status = 200);
    // {"error": {"status": code, "message": message}}, as the service's functions answer.
    // The message is the server's own text: it never repeats what the request sent.
    static HttpResponse error(int status, const QString& code, const QString& message);
};

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

// The host's default bounds on callers (HttpLimits takes them unless told otherwise).
// Connections in all and from one peer address, so no caller holds the host alone.
inline constexpr int kHttpMaxConnections = 64;
inline constexpr int kHttpMaxConnectionsPerPeer = 48;
// From a connection's start, or the first byte of a next request, to the end of the
// request's head: a caller that has not sent a whole head by then is cut off.
inline constexpr std::chrono::milliseconds kHttpHeadTimeout{5000};
// When the connections run out, the one whose head has been arriving longest gives way
// to a new caller once it has been arriving this long. A whole head comes at once over
// the loopback interface, so one still arriving has had its turn: no grace, or a
// caller could keep every connection with heads younger than it.
inline constexpr std::chrono::milliseconds kHttpSlowHeadGrace{0};

// What the host accepts from a caller before a handler sees anything. Every limit is
// enforced while the request arrives, so an oversized or slow request costs a small
// buffer and is refused early (414, 431, 413, 408).
struct HttpLimits {
    qsizetype maxRequestLineBytes = 8 * 1024;
    qsizetype maxHeaderBytes = 16 * 1024;  // the header lines together
    int maxHeaderCount = 100;
    // A route's body limit unless it sets its own: functions take JSON maps of a few MiB.
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    // From the start of a connection, or the first byte of a next request, to the end of
    // its headers.
    std::chrono::milliseconds headerTimeout = kHttpHeadTimeout;
    // From the end of the headers to the end of the body.
    std::chrono::milliseconds bodyTimeout{60000};
    // Silence on a connection that waits for its next request, or inside a request.
    std::chrono::milliseconds idleTimeout{30000};
    // Connections beyond this are answered 503 and closed at once, so idle callers
    // cannot use up the program's file descriptors.
    int maxConnections = kHttpMaxConnections;
    // The same bound for the connections from one peer address.
    int maxConnectionsPerPeer = kHttpMaxConnectionsPerPeer;
    // When every connection (or every one a peer may have) is taken, one whose request
    // head has been arriving for this long gives way to a new caller, so half-sent
    // requests cannot hold the host.
    std::chrono::milliseconds slowHeadGrace = kHttpSlowHeadGrace;
    // Connections kept for requests that carry an identity token ("Authorization:
    // Bearer"): requests without one are answered 503 while the others hold the rest. At
    // most a quarter of the connections.
    int reservedForSignedIn = 8;
};

class HttpListener;
struct HttpRoutes;

// The back end's HTTP endpoint host on the loopback interface. The connections are
// read, limited and answered on a thread of the host's own, so a slow or large
// request never holds up the thread the host was made on; a complete, valid request
// is handed to its handler on that thread and the answer sent back.
//
// Handlers are registered by path prefix (the longest matching prefix wins) and answer
// asynchronously; a handler that throws answers 500, one that takes longer than the
// deadline answers 500 "deadline-exceeded", so no request hangs.
//
// Only requests addressed to this host by name (Host "127.0.0.1:<port>",
// "localhost:<port>" or "[::1]:<port>") are answered, so a web page cannot reach it by
// rebinding a name of its own to the loopback address; a request that changes state
// and comes from a web page of another origin (its Origin or Sec-Fetch-Site header
// says so) is refused with 403.
class HttpHost : public QObject {
    Q_OBJECT
public:
    explicit HttpHost(QObject* parent = nullptr);
    ~HttpHost() override;

    // Takes effect at start().
    void setLimits(const HttpLimits& limits) { limits_ = limits; }
    const HttpLimits& limits() const { return limits_; }

    // Listens on 127.0.0.1 at the port, or at a free port when 0; gives the port.
    Expected<quint16> start(quint16 port = 0);
    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT"; empty before start().
    QUrl baseUrl() const;

    // `maxBodyBytes` overrides the limits' body limit for this route (uploads).
    void addHandler(const QString& pathPrefix, HttpHandler handler, std::optional<qint64> maxBodyBytes = std::nullopt);
    void removeHandler(const QString& pathPrefix);
    void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

    // A front in this process that hands its own callers' requests to this host (the
    // family's server) names each caller's address in kForwardedForHeader, with `key` in
    // kForwardingKeyHeader: only then is that address the request's peerAddress, so limits
    // per address count each computer, not the front. Both headers are taken off every
    // request before a handler sees it, so nobody else can pose as another address.
    // Empty (the default): forwarded addresses are never believed.
    void trustForwardedAddresses(QByteArray key) { forwardingKey_ = std::move(key); }
    static constexpr QByteArrayView kForwardedForHeader{"X-Kestrova-Forwarded-For"};
    static constexpr QByteArrayView kForwardingKeyHeader{"X-Kestrova-Forwarding-Key"};

private:
    void takeForwardedAddress(HttpRequest& request) const;
    void serve(quint64 exchange, HttpRequest request);
    void answer(quint64 exchange, const HttpResponse& response);

    HttpLimits limits_;
    std::shared_ptr<HttpRoutes> routes_;
    QThread thread_;
    HttpListener* listener_ = nullptr;  // lives on thread_
    std::chrono::milliseconds deadline_{60000};
    quint16 port_ = 0;
    QByteArray forwardingKey_;
};

}  // namespace platform
