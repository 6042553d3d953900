#pragma once

#include "platform/core/expected.h"
#include "server/network/server_certificate.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QSslServer;
class QSslSocket;

namespace server {

class PublicPageExchange;

// The back end's pages (the sign-in link and password pages, the login confirmation;
// "/", "/__/auth/action" and "/__/pages/…") served on the server's own address over its
// TLS certificate, so that a link mailed to the family opens on any of its computers;
// the pages host itself listens on loopback only. Each request is handed to it as it
// came, with the caller's address (believed from this process alone), its cookie and
// its origin (the public origin told as the loopback one, so the pages' own steps pass
// the host's check of other sites and a foreign page's do not); its answer goes back
// with its headers. One request per connection; everything else answers 404.
class PublicPagesServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBodyBytes = 64 * 1024;
        qint64 maxAnswerBytes = 16 * 1024 * 1024;
        std::chrono::milliseconds timeout{30000};  // a whole exchange, from the connection
        int maxConnections = 64;
        int maxConnectionsPerPeer = 16;
    };

    // `pages`: the loopback host ("http://127.0.0.1:PORT"); `forwardingKey`: the key it
    // believes forwarded caller addresses with (HttpHost::trustForwardedAddresses).
    PublicPagesServer(QUrl pages, QByteArray forwardingKey, Limits limits, QObject* parent = nullptr);
    PublicPagesServer(QUrl pages, QByteArray forwardingKey, QObject* parent = nullptr)
        : PublicPagesServer(std::move(pages), std::move(forwardingKey), Limits{}, parent) {}
    ~PublicPagesServer() override;

    // Listens on `address` at `port` (a free one when 0); gives the port.
    platform::Expected<quint16> listen(const QHostAddress& address, quint16 port, const ServerCertificate& certificate);
    void close();
    // The origin browsers reach the pages at ("https://HOST:PORT"), as mails name it.
    void setPublicOrigin(QUrl origin) { publicOrigin_ = std::move(origin); }
    int connectionCount() const { return int(exchanges_.size()); }

    // Whether `path` (percent-encoded, without its query) is one of the pages.
    static bool isPagePath(const QString& path);

private:
    void accept();
    void done(PublicPageExchange* exchange);

    QUrl pages_;
    QByteArray forwardingKey_;
    Limits limits_;
    QUrl publicOrigin_;
    QSslServer* server_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QHash<PublicPageExchange*, QString> exchanges_;  // by the peer's address

    friend class PublicPageExchange;
};

}  // namespace server
