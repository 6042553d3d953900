/*
 * Accepts TLS connections from browsers, reads one HTTP request from each, sends it again to the
 * pages host and writes that host's answer back before closing. accept() makes a
 * PublicPageExchange per admitted socket and keeps it in exchanges_ with the peer's address, from
 * which both connection limits are counted. An exchange goes from read() through forward() and
 * answer() to finish(); a refusal or the deadline goes straight to finish(). The socket's
 * disconnection leads to done(), which takes the exchange off the list and deletes it. The
 * exchanges use the owner's network manager, limits and forwarding key, so they must not outlive
 * it.
 */
#include "server/network/public_pages_server.h"

#include "platform/http/http_host.h"
#include "platform/http/http_request_head.h"
#include "platform/http/reason_phrase.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace server {

namespace {

// What a browser's request carries that the pages read; nothing else is handed on.
constexpr const char* kPublicPageRequestHeaders[] = {"Accept",         "Accept-Language", "Content-Type",
                                                     "Cookie",         "Sec-Fetch-Site",  "Sec-Fetch-Mode",
                                                     "Sec-Fetch-Dest", "User-Agent",      "If-None-Match"};

// Headers of the pages' answer that describe this one connection, not the answer.
bool publicPageHopHeader(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    // Content-Length is among them because finish() counts the body again and writes its own;
    // Transfer-Encoding because the reply's body arrives here with any chunking already undone.
    return lower == "connection" || lower == "keep-alive" || lower == "transfer-encoding" ||
           lower == "content-length" || lower == "upgrade" || lower == "proxy-connection";
}

QByteArray publicPageOrigin(const QUrl& url) {
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash |
                        QUrl::FullyEncoded)
        .toLatin1()
        .toLower();
}

}  // namespace

// One connection of a browser: its one request read within the limits, handed to the
// pages, and the answer written back before the connection closes.
class PublicPageExchange : public QObject {
public:
    // Takes over the socket and starts the deadline at once, so reading, forwarding and answering
    // all share the one allowance.
    PublicPageExchange(QSslSocket* socket, PublicPagesServer& owner)
        : QObject(&owner), socket_(socket), owner_(owner), peer_(socket->peerAddress()) {
        // The socket came as a child of the QSslServer; as a child of the exchange it is deleted
        // together with it.
        socket_->setParent(this);
        connect(socket_, &QSslSocket::readyRead, this, &PublicPageExchange::read);
        // This is the usual end of an exchange, whether finish() closed the connection or the
        // browser left early.
        connect(socket_, &QSslSocket::disconnected, this, [this] { owner_.done(this); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { finish(408, {}, "Request Timeout"); });
        deadline_.start(owner_.limits_.timeout);
        // What came with the handshake, once the owner has counted this exchange.
        QTimer::singleShot(0, this, [this] { read(); });
    }

private:
    // Runs at each readyRead and once from the constructor's timer, so it must cope with a request
    // cut at any byte. Until the head is complete it only gathers; after that it waits for the
    // body. Once the request is forwarded or answered, further bytes are ignored.
    void read() {
        if (answered_ || forwarding_) return;
        buffer_ += socket_->readAll();
        if (!head_) {
            platform::HttpLimits limits;
            auto read = platform::readRequestHead(buffer_, limits);
            if (std::holds_alternative<platform::HttpHeadIncomplete>(read)) return;
            // head_ is still unset here, so finish() writes the message whatever method the
            // browser used.
            if (auto* refused = std::get_if<platform::HttpRefusal>(&read))
                return finish(refused->status, {}, refused->message.toUtf8());
            head_ = std::get<platform::HttpRequestHead>(std::move(read));
            // The end of the body is found by its announced length alone, so a body sent in chunks
            // is refused, and so are two lengths that could disagree.
            if (head_->headerCount("Transfer-Encoding") > 0) return finish(411, {}, "Send the body with a Content-Length");
            if (head_->headerCount("Content-Length") > 1) return finish(400, {}, "Bad Request");
            bool ok = true;
            const QByteArray length = head_->header("Content-Length");
            // No length means no body. "12x" fails to parse and "-5" parses but is negative; both
            // are answered 400.
            bodyLength_ = length.isEmpty() ? 0 : length.toLongLong(&ok);
            if (!ok || bodyLength_ < 0) return finish(400, {}, "Bad Request");
            // Judged by the announced length, before waiting for the body: with the default limit
            // 65536 bytes pass and 65537 are refused.
            if (bodyLength_ > owner_.limits_.maxBodyBytes) return finish(413, {}, "Content Too Large");
        }
        // Counts buffer_ as body alone, relying on readRequestHead to have taken the head off it.
        // With 10 bytes announced and 6 here, the next readyRead tries again.
        if (buffer_.size() < bodyLength_) return;
        forward();
    }

    // Checks method and path, builds the request for the pages host and sends it. forwarding_ is
    // set first so that bytes arriving later cannot make read() send it a second time.
    void forward() {
        forwarding_ = true;
        const QByteArray target = head_->target;
        // The path is judged without its query, while the query still travels in the target:
        // "/__/pages/x?a=1" is checked as "/__/pages/x".
        const qsizetype query = target.indexOf('?');
        const QString path = QString::fromLatin1(query < 0 ? target : target.left(query));
        const QByteArray& method = head_->method;
        if ((method != "GET" && method != "HEAD" && method != "POST") || !PublicPagesServer::isPagePath(path))
            return finish(404, {}, "Not Found");
        const QUrl url = QUrl::fromEncoded(
            owner_.pages_.toString(QUrl::StripTrailingSlash | QUrl::FullyEncoded).toLatin1() + target, QUrl::StrictMode);
        // The address was joined as text and parsed anew, so it is checked to still name the pages
        // host before the forwarding key goes there.
        if (!url.isValid() || url.host() != owner_.pages_.host() || url.port() != owner_.pages_.port())
            return finish(404, {}, "Not Found");
        QNetworkRequest request(url);
        // Each browser's own cookie, never another's: nothing is kept here.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // A redirect is handed to the browser as the answer. Followed here, it would give the
        // browser another page under the old address and lose the first answer's cookies.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(int(owner_.limits_.timeout.count()));
        // A header sent more than once is left out, rather than one of its values being picked.
        for (const char* name : kPublicPageRequestHeaders)
            if (head_->headerCount(name) == 1) request.setRawHeader(name, head_->header(name));
        // The pages' own origin as the pages host knows it; any other stays what it is.
        if (head_->headerCount("Origin") > 0) {
            const QByteArray origin = head_->header("Origin");
            // Without the emptiness check an unset public origin would equal an empty Origin
            // header and pass as the pages' own.
            const bool own = !owner_.publicOrigin_.isEmpty() && origin.toLower() == publicPageOrigin(owner_.publicOrigin_);
            request.setRawHeader("Origin", own ? publicPageOrigin(owner_.pages_) : origin);
        }
        // The address is the socket's own and is set after the browser's headers, so nothing the
        // browser sent replaces it.
        request.setRawHeader(platform::HttpHost::kForwardedForHeader.toByteArray(), peer_.toString().toLatin1());
        request.setRawHeader(platform::HttpHost::kForwardingKeyHeader.toByteArray(), owner_.forwardingKey_);
        // Anything sent beyond the announced length is dropped.
        const QByteArray body = buffer_.left(bodyLength_);
        QNetworkReply* reply = owner_.network_->sendCustomRequest(request, method, body);
        // As a child of the exchange, the reply ends with it when the browser leaves before the
        // answer.
        reply->setParent(this);
        // A total not yet known is given as -1 and passes, so the received count is what stops an
        // answer without an announced length.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            if (received <= owner_.limits_.maxAnswerBytes && total <= owner_.limits_.maxAnswerBytes) return;
            // Set before abort(), which emits finished and so runs answer() before it returns.
            tooLarge_ = true;
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { answer(reply); });
    }

    void answer(QNetworkReply* reply) {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A host that could not be reached leaves no status, which reads as 0 and becomes 502. The
        // host's own 404 or 500 is a real status and is passed on.
        if (tooLarge_ || status < 100 || status > 599) return finish(502, {}, "Bad Gateway");
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const auto& [name, value] : reply->rawHeaderPairs())
            if (!publicPageHopHeader(name)) headers.append({name, value});
        finish(status, headers, reply->readAll());
    }

    // Every answer leaves through here, and the first one wins: a reply that finishes after the
    // deadline's 408 is dropped by the answered_ check.
    void finish(int status, const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
        if (answered_) return;
        answered_ = true;
        deadline_.stop();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + platform::reasonPhrase(status) + "\r\n";
        bool typed = false;
        for (const auto& [name, value] : headers) {
            typed = typed || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
            out += name + ": " + value + "\r\n";
        }
        if (!typed) out += "Content-Type: text/plain; charset=utf-8\r\n";
        // The refusals made in this class pass no headers, so their plain text gets its type and
        // caching rules here.
        if (headers.isEmpty()) out += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n";
        const bool head = head_ && head_->method == "HEAD";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (!head) out += body;
        // An already closed socket will not emit disconnected again, so the exchange has to be
        // handed back directly.
        if (socket_->state() != QAbstractSocket::ConnectedState) return owner_.done(this);
        socket_->write(out);
        socket_->disconnectFromHost();  // after what was written has gone
    }

    QSslSocket* socket_;
    PublicPagesServer& owner_;
    QHostAddress peer_;
    QByteArray buffer_;
    // Unset until the whole head has arrived; read() tells its two stages apart by it.
    std::optional<platform::HttpRequestHead> head_;
    qint64 bodyLength_ = 0;
    bool forwarding_ = false;
    bool answered_ = false;
    bool tooLarge_ = false;
    QTimer deadline_;
};

PublicPagesServer::PublicPagesServer(QUrl pages, QByteArray forwardingKey, Limits limits, QObject* parent)
    : QObject(parent),
      pages_(std::move(pages)),
      forwardingKey_(std::move(forwardingKey)),
      limits_(limits),
      network_(new QNetworkAccessManager(this)) {
    network_->setProxy(QNetworkProxy::NoProxy);  // the pages are on this computer's loopback
    network_->setCookieJar(nullptr);
}

// The exchanges refer back to this object, so they are deleted while its members still exist; left
// to QObject's destructor, they would go after the members.
PublicPagesServer::~PublicPagesServer() { close(); }

bool PublicPagesServer::isPagePath(const QString& path) {
    // The path is still percent-encoded, hence the search for "%2e": "/__/pages/%2E%2E/x" is
    // refused just as "/__/pages/../x" is, while "/__/pages/x" passes.
    return path == u"/" || path == u"/__/auth/action" ||
           (path.startsWith(u"/__/pages/") && !path.contains(u"/.."_s) && !path.contains(u"%2e"_s, Qt::CaseInsensitive));
}

// Closes whatever was open first, so calling it again moves the server and ends the exchanges
// under way. After a failure connectionCount() is 0 and listen() may be tried again.
platform::Expected<quint16> PublicPagesServer::listen(const QHostAddress& address, quint16 port,
                                                      const ServerCertificate& certificate) {
    close();
    server_ = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate.certificate);
    tls.setPrivateKey(certificate.key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_->setSslConfiguration(tls);
    // An exchange and its deadline exist only after the handshake, which therefore needs its own
    // bound: the default 30000 ms gives 10000, a timeout of 5000 gives 5000.
    server_->setHandshakeTimeout(int(std::min<qint64>(limits_.timeout.count(), 10000)));
    server_->setMaxPendingConnections(limits_.maxConnections);
    connect(server_, &QSslServer::pendingConnectionAvailable, this, &PublicPagesServer::accept);
    if (!server_->listen(address, port))
        return platform::Error{u"unavailable"_s, u"Cannot serve the pages on %1:%2: %3"_s.arg(address.toString())
                                                     .arg(port)
                                                     .arg(server_->errorString())};
    return server_->serverPort();
}

void PublicPagesServer::close() {
    // The list is copied and emptied before anything is deleted, so a done() arriving meanwhile
    // finds nothing and cannot schedule a second deletion.
    const auto exchanges = exchanges_.keys();
    exchanges_.clear();
    for (PublicPageExchange* exchange : exchanges) delete exchange;
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void PublicPagesServer::accept() {
    // Takes all that wait, since several connections may be ready by the time this runs.
    while (QTcpSocket* next = server_->nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(next);
        const QString peer = next->peerAddress().toString();
        int fromPeer = 0;
        for (const QString& address : std::as_const(exchanges_)) fromPeer += address == peer ? 1 : 0;
        // With the default limits the 17th connection from one address, or the 65th in all, is cut
        // without an HTTP answer.
        if (!socket || exchanges_.size() >= limits_.maxConnections || fromPeer >= limits_.maxConnectionsPerPeer) {
            next->abort();
            next->deleteLater();
            continue;
        }
        auto* exchange = new PublicPageExchange(socket, *this);
        exchanges_.insert(exchange, peer);
    }
}

void PublicPagesServer::done(PublicPageExchange* exchange) {
    // May be reached twice for one exchange, from finish() and from the disconnection; only the
    // call that removes it schedules the deletion. That deletion is deferred because the
    // exchange's own code is still running.
    if (exchanges_.remove(exchange)) exchange->deleteLater();
}

}  // namespace server
