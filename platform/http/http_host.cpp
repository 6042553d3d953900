#include "platform/http/http_host.h"

#include "platform/http/http_listener.h"
#include "platform/http/http_routes.h"
#include "platform/value/value_json.h"

#include <QDebug>
#include <QHostAddress>
#include <QPointer>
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

// One request in flight on the handlers' thread: answered exactly once, by the handler
// or by the deadline, and only while the host exists.
struct Exchange {
    QPointer<HttpHost> host;
    std::function<void(const HttpResponse&)> send;
    bool answered = false;
    QTimer deadline;

    void answer(const HttpResponse& response) {
        if (answered) return;
        answered = true;
        deadline.stop();
        if (host) send(response);
    }
};

QCoro::Task<void> runHandler(HttpHandler handler, HttpRequest request, std::shared_ptr<Exchange> exchange) {
    HttpResponse response;
    try {
        // The task is built in a statement of its own: g++ 12 destroys temporaries of a
        // co_await expression twice.
        auto task = handler(std::move(request));
        response = co_await std::move(task);
    } catch (const std::exception& e) {
        // Logged, not answered: the text may carry what the request sent.
        qWarning().noquote() << u"An HTTP handler failed: "_s + QString::fromUtf8(e.what()).left(200);
        response = HttpResponse::error(500, u"internal"_s, u"The handler failed"_s);
    } catch (...) {
        response = HttpResponse::error(500, u"internal"_s, u"The handler failed"_s);
    }
    exchange->answer(response);
}

}  // namespace

HttpHost::HttpHost(QObject* parent) : QObject(parent), routes_(std::make_shared<HttpRoutes>()) {
    thread_.setObjectName(u"http-host"_s);
}

HttpHost::~HttpHost() {
    if (listener_) {
        // The listener and its connections end on their own thread.
        QMetaObject::invokeMethod(listener_, [listener = listener_] { delete listener; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
}

Expected<quint16> HttpHost::start(quint16 port) {
    if (port_ != 0) return port_;
    if (!listener_) {
        thread_.start();
        listener_ = new HttpListener(limits_, *routes_, [this](quint64 exchange, HttpRequest request) {
            // On the listener's thread: the request goes to the handlers' thread.
            QMetaObject::invokeMethod(
                this, [this, exchange, request = std::move(request)]() mutable { serve(exchange, std::move(request)); },
                Qt::QueuedConnection);
        });
        listener_->moveToThread(&thread_);
    }
    quint16 bound = 0;
    bool taken = false;
    QMetaObject::invokeMethod(
        listener_,
        [&] {
            bound = listener_->listen(port);
            taken = listener_->addressInUse();
        },
        Qt::BlockingQueuedConnection);
    // A fixed port is never swapped for another in silence: links already sent name it.
    if (bound == 0 && taken)
        return Error{u"unavailable"_s,
                     u"Another program is using port %1 on 127.0.0.1, which this program needs for "
                     u"the links in its mails. Close that program, or choose another port with "
                     u"--http-port or the setting \"httpPort\"."_s.arg(port)};
    if (bound == 0) return Error{u"unavailable"_s, u"The HTTP host cannot listen on 127.0.0.1:%1"_s.arg(port)};
    port_ = bound;
    return port_;
}

QUrl HttpHost::baseUrl() const {
    if (port_ == 0) return {};
    return QUrl(u"http://127.0.0.1:%1"_s.arg(port_));
}

void HttpHost::addHandler(const QString& pathPrefix, HttpHandler handler, std::optional<qint64> maxBodyBytes) {
    routes_->add(HttpRoutes::Route{pathPrefix, std::move(handler), maxBodyBytes});
}

void HttpHost::removeHandler(const QString& pathPrefix) { routes_->remove(pathPrefix); }

void HttpHost::answer(quint64 exchange, const HttpResponse& response) {
    QMetaObject::invokeMethod(
        listener_, [listener = listener_, exchange, response] { listener->answer(exchange, response); },
        Qt::QueuedConnection);
}

void HttpHost::takeForwardedAddress(HttpRequest& request) const {
    QByteArray forwardedFor;
    QByteArray key;
    int named = 0;
    request.headers.removeIf([&](const QPair<QByteArray, QByteArray>& header) {
        const bool isFor = QByteArrayView(header.first).compare(kForwardedForHeader, Qt::CaseInsensitive) == 0;
        const bool isKey = QByteArrayView(header.first).compare(kForwardingKeyHeader, Qt::CaseInsensitive) == 0;
        if (isFor) {
            forwardedFor = header.second;
            ++named;
        }
        if (isKey) key = header.second;
        return isFor || isKey;
    });
    if (forwardingKey_.isEmpty() || named != 1 || key.size() != forwardingKey_.size()) return;
    // Compared in a time that does not tell how much of a guess was right.
    unsigned char differs = 0;
    for (qsizetype i = 0; i < key.size(); ++i) differs |= static_cast<unsigned char>(key[i] ^ forwardingKey_[i]);
    if (differs != 0) return;
    QHostAddress address;
    if (forwardedFor.size() > 64 || !address.setAddress(QString::fromLatin1(forwardedFor.trimmed()))) return;
    // "::ffff:10.0.0.9" and "10.0.0.9" are one computer.
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    request.peerAddress = isIPv4 ? QHostAddress(v4).toString() : address.toString();
}

void HttpHost::serve(quint64 id, HttpRequest request) {
    takeForwardedAddress(request);
    auto exchange = std::make_shared<Exchange>();
    exchange->host = this;
    exchange->send = [this, id](const HttpResponse& response) { answer(id, response); };
    auto handler = routes_->handlerFor(request.path);
    if (!handler) {  // removed while the request arrived
        exchange->answer(HttpResponse::error(404, u"not-found"_s, u"Nothing is served at this address"_s));
        return;
    }
    exchange->deadline.setSingleShot(true);
    QObject::connect(&exchange->deadline, &QTimer::timeout, &exchange->deadline, [weak = std::weak_ptr(exchange)] {
        if (auto e = weak.lock()) e->answer(HttpResponse::error(500, u"deadline-exceeded"_s, u"The request took too long"_s));
    });
    exchange->deadline.start(deadline_);
    runHandler(std::move(*handler), std::move(request), exchange);  // runs on; the exchange lives as long as it does
}

}  // namespace platform
