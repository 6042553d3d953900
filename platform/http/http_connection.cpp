#include "platform/http/http_connection.h"

#include "platform/http/http_routes.h"
#include "platform/http/reason_phrase.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>

#include <sys/socket.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Read from the socket at most this much at a time; the socket itself buffers no more,
// so a caller that sends faster than requests are served is held back by TCP.
constexpr qint64 kReadChunk = 64 * 1024;
// How long a closing connection waits for the caller to stop sending, so the answer
// is read before the connection ends.
constexpr auto kLinger = std::chrono::seconds(2);

// The security headers of every answer, in the order they are written.
constexpr std::pair<const char*, const char*> kHttpSecurityHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-store"},
    {"Content-Security-Policy", "sandbox; default-src 'none'; frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
};

bool changesState(const QByteArray& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

std::optional<qint64> parseLength(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return text.toLongLong();
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpLimits& limits, quint16 port, const HttpRoutes& routes,
                               Dispatch dispatch, QObject* parent)
    : QObject(parent), socket_(socket), limits_(limits), port_(port), routes_(routes), dispatch_(std::move(dispatch)) {
    socket_->setParent(this);
    socket_->setReadBufferSize(kReadChunk);
    for (QTimer* timer : {&headerTimer_, &bodyTimer_, &idleTimer_, &lingerTimer_}) timer->setSingleShot(true);
    const auto timedOut = [this] {
        if (state_ == State::Closing) return;
        if (state_ == State::ReadingHead && buffer_.isEmpty()) return close();  // an idle connection
        refuse(HttpRefusal{408, u"deadline-exceeded"_s, u"The request did not arrive in time"_s});
    };
    connect(&headerTimer_, &QTimer::timeout, this, timedOut);
    connect(&bodyTimer_, &QTimer::timeout, this, timedOut);
    connect(&idleTimer_, &QTimer::timeout, this, timedOut);
    connect(&lingerTimer_, &QTimer::timeout, this, [this] { socket_->abort(); });
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        // Once the answer of a closing connection is out, stop sending but keep reading
        // (and dropping) what the caller still sends, so it sees the answer, not a reset.
        if (state_ == State::Closing && socket_->bytesToWrite() == 0) ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    });
    peer_ = socket_->peerAddress().toString();
    // A new connection owes its first head within the head's time, as a next request does
    // from its first byte: a caller cannot hold a connection by sending nothing.
    headerTimer_.start(limits_.headerTimeout);
    headStarted_.start();
    idleTimer_.start(limits_.idleTimeout);
    readAvailable();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::readAvailable() {
    if (state_ == State::Dispatched) return;  // read on once the answer is out
    if (state_ == State::Closing) {
        socket_->skip(socket_->bytesAvailable());
        return;
    }
    if (socket_->bytesAvailable() == 0) return;
    idleTimer_.start(limits_.idleTimeout);
    // Never more than the request can still use: the head's limits, or the rest of the body.
    while (socket_->bytesAvailable() > 0 && (state_ == State::ReadingHead || state_ == State::ReadingBody)) {
        const qint64 wanted = state_ == State::ReadingBody
                                  ? bodyLength_ - buffer_.size()
                                  : limits_.maxRequestLineBytes + limits_.maxHeaderBytes + 4 - buffer_.size();
        if (wanted <= 0) break;
        buffer_.append(socket_->read(std::min(wanted, kReadChunk)));
        process();
    }
}

void HttpConnection::process() {
    if (state_ == State::ReadingHead) {
        if (buffer_.isEmpty()) return;
        if (!headerTimer_.isActive()) {
            headerTimer_.start(limits_.headerTimeout);
            headStarted_.start();
        }
        auto read = readRequestHead(buffer_, limits_);
        if (auto* refusal = std::get_if<HttpRefusal>(&read)) return refuse(*refusal);
        if (auto* head = std::get_if<HttpRequestHead>(&read)) acceptHead(std::move(*head));
    }
    if (state_ == State::ReadingBody && buffer_.size() >= bodyLength_) {
        bodyTimer_.stop();
        idleTimer_.stop();
        HttpRequest request;
        request.method = head_.method;
        const qsizetype question = head_.target.indexOf('?');
        request.path = QString::fromLatin1(question < 0 ? head_.target : head_.target.first(question));
        if (question >= 0) request.query = QUrlQuery(QString::fromLatin1(head_.target.mid(question + 1)));
        request.headers = std::move(head_.headers);
        request.body = buffer_.left(bodyLength_);
        buffer_.remove(0, bodyLength_);
        request.peerAddress = socket_->peerAddress().toString();
        carriesToken_ = request.header("Authorization").startsWith("Bearer ");
        state_ = State::Dispatched;
        dispatch_(this, std::move(request));
    }
}

bool HttpConnection::addressedToUs(const HttpRequestHead& head) const {
    if (head.headerCount("Host") != 1) return false;
    const QByteArray host = head.header("Host").toLower();
    const QByteArray port = ':' + QByteArray::number(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port || host == "[::1]" + port;
}

bool HttpConnection::fromAnotherSite(const HttpRequestHead& head) const {
    const QByteArray site = head.header("Sec-Fetch-Site").toLower();
    if (!site.isEmpty() && site != "same-origin" && site != "none") return true;
    if (head.headerCount("Origin") == 0) return false;  // not sent by a web page's script or form
    const QByteArray origin = head.header("Origin").toLower();
    const QByteArray port = ':' + QByteArray::number(port_);
    return origin != "http://127.0.0.1" + port && origin != "http://localhost" + port && origin != "http://[::1]" + port;
}

void HttpConnection::acceptHead(HttpRequestHead head) {
    headerTimer_.stop();
    closeAfterAnswer_ = head.version == "HTTP/1.0" || head.header("Connection").toLower().contains("close");
    headRequest_ = head.method == "HEAD";
    if (head.headerCount("Host") == 0)
        return refuse(HttpRefusal{400, u"invalid-argument"_s, u"The request names no host"_s});
    if (!addressedToUs(head))
        return refuse(HttpRefusal{403, u"permission-denied"_s, u"This host answers requests for itself only"_s});
    if (changesState(head.method) && fromAnotherSite(head))
        return refuse(HttpRefusal{403, u"permission-denied"_s, u"Requests from other sites are refused"_s});
    if (head.headerCount("Transfer-Encoding") > 0)
        return refuse(HttpRefusal{501, u"unimplemented"_s, u"Send the body with a Content-Length"_s});

    qint64 length = 0;
    if (const int lengths = head.headerCount("Content-Length"); lengths > 0) {
        auto parsed = parseLength(head.header("Content-Length"));
        if (lengths > 1 || !parsed)
            return refuse(HttpRefusal{400, u"invalid-argument"_s, u"The Content-Length is not valid"_s});
        length = *parsed;
    }
    const qsizetype question = head.target.indexOf('?');
    const QByteArray path = question < 0 ? head.target : head.target.first(question);
    const auto limit = routes_.bodyLimitFor(QString::fromLatin1(path), limits_.maxBodyBytes);
    if (!limit) {
        // Nothing to serve: answered now, without waiting for a body nobody will read.
        closeAfterAnswer_ = closeAfterAnswer_ || length > 0;
        return send(HttpResponse::error(404, u"not-found"_s, u"Nothing is served at this address"_s), closeAfterAnswer_);
    }
    if (length > *limit)
        return refuse(HttpRefusal{413, u"invalid-argument"_s, u"The request body is larger than %1 bytes"_s.arg(*limit)});
    if (length > 0 && head.header("Expect").toLower() == "100-continue") socket_->write("HTTP/1.1 100 Continue\r\n\r\n");

    head_ = std::move(head);
    bodyLength_ = length;
    state_ = State::ReadingBody;
    bodyTimer_.start(limits_.bodyTimeout);
}

void HttpConnection::refuse(const HttpRefusal& refusal) {
    send(HttpResponse::error(refusal.status, refusal.code, refusal.message), true);
}

QByteArray HttpConnection::responseHead(const HttpResponse& response, bool close) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    const auto named = [&response](QByteArrayView wanted) {
        return std::any_of(response.headers.begin(), response.headers.end(), [wanted](const auto& header) {
            return header.first.compare(wanted, Qt::CaseInsensitive) == 0 && !header.second.contains('\r') &&
                   !header.second.contains('\n');
        });
    };
    for (const auto& [name, value] : response.headers) {
        // A handler's header never splits the head.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) continue;
        head += name + ": " + value + "\r\n";
    }
    // Every answer, the host's own refusals included, carries the security headers; a
    // handler may name its own instead. What the host serves is data, never a page that
    // could act with the host's origin or be framed, unless a handler serves a page under
    // a policy of its own.
    for (const auto& [name, value] : kHttpSecurityHeaders)
        if (!named(name)) head += QByteArray(name) + ": " + value + "\r\n";
    if (close) head += "Connection: close\r\n";
    return head + "\r\n";
}

void HttpConnection::send(const HttpResponse& response, bool close) {
    if (state_ == State::Closing) return;
    socket_->write(responseHead(response, close));
    if (!headRequest_) socket_->write(response.body);
    headRequest_ = false;
    answered_ = true;
    if (close) return this->close();
    state_ = State::ReadingHead;
    head_ = {};
    bodyLength_ = 0;
    idleTimer_.start(limits_.idleTimeout);
    process();  // a request sent before this answer
    readAvailable();
}

void HttpConnection::close() {
    state_ = State::Closing;
    buffer_.clear();
    for (QTimer* timer : {&headerTimer_, &bodyTimer_, &idleTimer_}) timer->stop();
    lingerTimer_.start(kLinger);
    if (socket_->bytesToWrite() == 0) ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    socket_->skip(socket_->bytesAvailable());
}

bool HttpConnection::idle() const {
    return answered_ && state_ == State::ReadingHead && buffer_.isEmpty() && socket_->bytesAvailable() == 0;
}

std::optional<std::chrono::milliseconds> HttpConnection::headArriving() const {
    if (state_ != State::ReadingHead || idle()) return std::nullopt;
    // Bytes not read yet have only just come.
    if (!headStarted_.isValid() || !headerTimer_.isActive()) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(headStarted_.elapsed());
}

void HttpConnection::drop() {
    state_ = State::Closing;
    socket_->abort();
    deleteLater();
}

void HttpConnection::answer(const HttpResponse& response) {
    if (state_ != State::Dispatched) return;
    send(response, closeAfterAnswer_);
}

}  // namespace platform
