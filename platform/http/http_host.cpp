#include "platform/http/http_host.h"

#include "platform/value/value_json.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace platform {

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

HttpResponse HttpResponse::json(const Value& value, int status) {
    return HttpResponse{status, toJson(value), "application/json; charset=utf-8"};
}

HttpResponse HttpResponse::error(int status, const QString& code, const QString& message) {
    return json(ValueMap{{u"error"_s, ValueMap{{u"status"_s, code}, {u"message"_s, message}}}}, status);
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// One request in flight: answered exactly once, by the handler or by the deadline.
struct Exchange {
    std::optional<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    bool answered = false;
    QTimer deadline;

    void answer(const HttpResponse& response) {
        if (answered) return;
        answered = true;
        deadline.stop();
        if (!socket || !responder) return;  // the client has gone
        responder->write(response.body, response.contentType,
                         static_cast<QHttpServerResponder::StatusCode>(response.status));
        responder.reset();
    }
};

QCoro::Task<void> serve(HttpHandler handler, HttpRequest request, std::shared_ptr<Exchange> exchange) {
    HttpResponse response;
    try {
        // The task is built in a statement of its own: g++ 12 destroys temporaries of a
        // co_await expression twice.
        auto task = handler(std::move(request));
        response = co_await std::move(task);
    } catch (const std::exception& e) {
        response = HttpResponse::error(500, u"internal"_s, QString::fromUtf8(e.what()));
    } catch (...) {
        response = HttpResponse::error(500, u"internal"_s, u"The handler failed"_s);
    }
    exchange->answer(response);
}

}  // namespace

class HttpServerImpl : public QAbstractHttpServer {
public:
    explicit HttpServerImpl(HttpHost& host) : host_(host) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        HttpRequest copy{methodName(request.method()), request.url().path(QUrl::FullyEncoded), request.query(),
                         request.headers(), request.body()};
        const HttpHandler* handler = host_.handlerFor(copy.path);
        auto exchange = std::make_shared<Exchange>();
        exchange->responder.emplace(makeResponder(request, socket));
        exchange->socket = socket;
        if (!handler) {
            exchange->answer(HttpResponse::error(404, u"not-found"_s, u"Nothing is served at %1"_s.arg(copy.path)));
            return true;
        }
        exchange->deadline.setSingleShot(true);
        QObject::connect(&exchange->deadline, &QTimer::timeout, &exchange->deadline, [weak = std::weak_ptr(exchange)] {
            if (auto e = weak.lock())
                e->answer(HttpResponse::error(500, u"deadline-exceeded"_s, u"The request took too long"_s));
        });
        exchange->deadline.start(host_.deadline_);
        serve(*handler, std::move(copy), exchange);  // runs on; the exchange lives as long as it does
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    HttpHost& host_;
};

HttpHost::HttpHost(QObject* parent) : QObject(parent), server_(std::make_unique<HttpServerImpl>(*this)) {}

HttpHost::~HttpHost() = default;

Expected<quint16> HttpHost::start(quint16 port) {
    if (port_ != 0) return port_;
    const quint16 bound = server_->listen(QHostAddress::LocalHost, port);
    if (bound == 0)
        return Error{u"unavailable"_s, u"The HTTP host cannot listen on 127.0.0.1:%1"_s.arg(port)};
    port_ = bound;
    return port_;
}

QUrl HttpHost::baseUrl() const {
    if (port_ == 0) return {};
    return QUrl(u"http://127.0.0.1:%1"_s.arg(port_));
}

void HttpHost::addHandler(const QString& pathPrefix, HttpHandler handler) {
    removeHandler(pathPrefix);
    handlers_.emplace_back(pathPrefix, std::move(handler));
}

void HttpHost::removeHandler(const QString& pathPrefix) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == pathPrefix; });
}

const HttpHandler* HttpHost::handlerFor(const QString& path) const {
    const HttpHandler* best = nullptr;
    qsizetype bestLength = -1;
    for (const auto& [prefix, handler] : handlers_)
        if (path.startsWith(prefix) && prefix.size() > bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    return best;
}

}  // namespace platform
