#pragma once

#include "platform/core/expected.h"
#include "server/network/server_certificate.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QWebSocket;
class QWebSocketServer;

namespace platform {
class AuthStore;
class Clock;
class Storage;
namespace firestore {
class FirestoreCore;
}
}  // namespace platform

namespace server {

class KeyReadLimiter;
class ListeningCallers;
class DocumentSession;
class CallerBudgets;
class RememberedWrites;

// What the server accepts from its callers; like the HTTP host's bounds, each is
// enforced as the data arrives.
struct NetworkLimits {
    // One request frame (a batch of many writes of large documents fits).
    qint64 maxRequestBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds handshakeTimeout{5000};
    // A request not answered by then is answered "deadline-exceeded".
    std::chrono::milliseconds requestDeadline{60000};
    // A connection silent this long (no request, no answer to the server's pings) is closed.
    std::chrono::milliseconds idleTimeout{90000};
    int maxConnections = 256;
    int maxConnectionsPerPeer = 32;
    int maxListenersPerConnection = 1000;
    // Requests under way on one connection; with the frame size, what one connection
    // can make the server hold at once.
    int maxPendingPerConnection = 32;
    // Requests per minute, for each signed-in user and for each network address.
    int requestsPerMinutePerCaller = 6000;
    int requestsPerMinutePerPeer = 12000;
    // Sign-ins, sign-ups and token renewals per minute for each network address, so
    // accounts and password guesses cannot be made at the rate of reads.
    int signInsPerMinutePerPeer = 30;
    // The largest object a client may upload (the "maxUploadBytes" setting); an upload
    // also fits in one request.
    qint64 maxUploadBytes = 100 * 1024 * 1024;
    // The most bytes of one object one answer carries ("maxDownloadBytes"), within what
    // a client takes in.
    qint64 maxDownloadBytes = 24 * 1024 * 1024;
};

// The document store and sign-in served over the network to the family's computers.
//
// One TLS WebSocket per client carries everything: its requests and their answers as
// binary frames (CBOR, see platform/remote/wire_codec.h), and the snapshots of its live
// listeners. One ordered channel keeps the store's promise that operations apply in the
// order they were called (a write not awaited is applied before a later read), which
// separate HTTPS calls would lose, and needs one handshake and one pinned certificate.
//
// Every document request carries an identity token, verified here at each request; the
// document rules judge it as that user with the claims the server holds now, and judge
// each listener's snapshots as its user is at that snapshot, as they do in-process.
class DocumentSocketServer : public QObject {
    Q_OBJECT
public:
    struct Services {
        platform::AuthStore& auth;
        std::shared_ptr<platform::firestore::FirestoreCore> documents;
        const platform::Clock& clock;
        // The server's own HTTP host ("http://127.0.0.1:PORT"), whose functions a client
        // calls through its connection; unset: no functions.
        QUrl functions = {};
        // The unchecked storage whose access policy (the storage rules) judges each
        // client's requests as its user; unset: no storage.
        platform::Storage* storage = nullptr;
        // Where the family's computers open the server's pages ("https://HOST:PORT",
        // PublicPagesServer): a mailed sign-in link may lead there too.
        QUrl publicPages = {};
    };

    DocumentSocketServer(Services services, NetworkLimits limits = {}, QObject* parent = nullptr);
    ~DocumentSocketServer() override;

    // Listens on `address` only (loopback unless the settings name another), at `port`
    // or a free one when 0; gives the port.
    platform::Expected<quint16> listen(const QHostAddress& address, quint16 port, const ServerCertificate& certificate);
    void close();
    // "wss://ADDRESS:PORT"; empty before listen().
    QUrl url() const;
    const QString& fingerprint() const { return fingerprint_; }
    int connectionCount() const { return int(sessions_.size()); }
    const NetworkLimits& limits() const { return limits_; }
    // Where the pages are served for the family's computers (once they listen).
    void setPublicPages(QUrl pages) { services_.publicPages = std::move(pages); }
    // The secret that makes the functions' host believe the caller addresses this server
    // names (HttpHost::trustForwardedAddresses); made at construction, held in memory only.
    const QByteArray& forwardingKey() const { return forwardingKey_; }

private:
    void accept();
    void drop(DocumentSession* session);

    Services services_;
    NetworkLimits limits_;
    QWebSocketServer* server_ = nullptr;
    std::shared_ptr<KeyReadLimiter> keys_;
    ListeningCallers* callers_ = nullptr;
    std::unique_ptr<CallerBudgets> budgets_;
    std::shared_ptr<RememberedWrites> remembered_;  // shared with the writes under way
    QNetworkAccessManager* network_ = nullptr;  // calls the functions on the host's loopback
    QHash<DocumentSession*, QString> sessions_;  // by the peer's address
    QString fingerprint_;
    QByteArray forwardingKey_;
};

}  // namespace server
