#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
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

    // The first header of that name, compared without regard to case; empty when none.
    QByteArray header(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";

    static HttpResponse json(const Value& value, int status = 200);
    // {"error": {"status": code, "message": message}}, as the service's functions answer.
    static HttpResponse error(int status, const QString& code, const QString& message);
};

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

class HttpServerImpl;

// The back end's HTTP endpoint host: a Qt HTTP server listening on the loopback
// interface only. Handlers are registered by path prefix (the longest matching prefix
// wins) and answer asynchronously; a handler that throws answers 500, one that takes
// longer than the deadline answers 500 "deadline-exceeded", so no request hangs.
class HttpHost : public QObject {
    Q_OBJECT
public:
    explicit HttpHost(QObject* parent = nullptr);
    ~HttpHost() override;

    // Listens on 127.0.0.1 at the port, or at a free port when 0; gives the port.
    Expected<quint16> start(quint16 port = 0);
    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT"; empty before start().
    QUrl baseUrl() const;

    void addHandler(const QString& pathPrefix, HttpHandler handler);
    void removeHandler(const QString& pathPrefix);
    void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

private:
    friend class HttpServerImpl;
    const HttpHandler* handlerFor(const QString& path) const;

    std::unique_ptr<HttpServerImpl> server_;
    std::vector<std::pair<QString, HttpHandler>> handlers_;
    std::chrono::milliseconds deadline_{60000};
    quint16 port_ = 0;
};

}  // namespace platform
