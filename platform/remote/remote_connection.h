#pragma once

#include "platform/core/expected.h"

#include <QCborMap>
#include <QCborValue>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>

namespace platform::remote {

// The code of a connection refused because the server showed another certificate than
// the one paired with.
inline constexpr QLatin1StringView kCertificateMismatch{"certificate-mismatch"};

// Where the back-end server is: its address ("wss://HOST:PORT") and the SHA-256
// fingerprint of its certificate (hex), which is pinned: no other certificate is taken,
// whoever signed it.
struct ServerAddress {
    QUrl url;
    QString fingerprint;

    // "wss://HOST:PORT#sha256=HEX", the form a pairing carries and `--server` takes;
    // "invalid-argument" for anything else (another scheme, no fingerprint).
    static Expected<ServerAddress> parse(const QString& text);
    QString toString() const;
};

// The one connection of this program to the back-end server: requests go out in the
// order they are made and are answered by id; live listeners' snapshots arrive on the
// same connection. It connects at the first request. When the connection is lost, the
// requests under way fail with "unavailable"; the live listeners stay, and the
// connection is made again (after 1 s, then twice as long each time up to 30 s) and
// each listener started anew, its first snapshot marked {"resumed": true} so that its
// owner can tell what changed meanwhile. A refused certificate ends them instead.
class RemoteConnection : public QObject {
    Q_OBJECT
public:
    // The most bytes one request may take; a larger one fails here, unsent.
    static constexpr qint64 kMaxRequestBytes = 8 * 1024 * 1024;
    // A request unanswered this long fails with "deadline-exceeded" (the server answers
    // its own deadline before).
    static constexpr int kCallTimeoutMs = 75'000;

    explicit RemoteConnection(ServerAddress server, QObject* parent = nullptr);
    ~RemoteConnection() override;

    const ServerAddress& server() const { return server_; }
    // The identity token the document requests carry (empty when signed out). It also
    // sends the requests held for it.
    void setIdToken(QString token);
    // Holds the requests that carry the token until the next setIdToken: a sign-in kept
    // from the last run has no identity token until it is renewed, and requests sent
    // without one would be refused.
    void holdSignedRequests() { holding_ = true; }
    // Whose sign-in that is (empty when signed out), even while its token waits to be
    // renewed: writes kept offline go only under the sign-in that made them.
    void setSignedInUser(QString uid) { signedInUser_ = std::move(uid); }
    const QString& signedInUser() const { return signedInUser_; }

    // Sends one request and waits for its answer. `signedIn`: it carries the token.
    QCoro::Task<Expected<QCborValue>> call(QString op, QCborMap args, bool signedIn = true);

    // Starts a listener; `onEvent` hears each snapshot ({"s": …}) and the error that ends
    // it ({"e": …}), from the event loop. Stop it with unlisten (nothing is heard after).
    // The longest wait before connecting again.
    static constexpr int kMaxReconnectDelayMs = 30'000;
    using ListenerEvent = std::function<void(const QCborMap& event)>;
    quint64 listen(const QString& op, const QCborMap& args, ListenerEvent onEvent);
    void unlisten(quint64 id);

    bool isConnected() const { return connected_; }
    // The last try to reach the server failed and none has succeeded since.
    bool isUnreachable() const { return unreachable_; }
    // Connects again now if listeners wait for it (the timer's work, for tests).
    void reconnectNow();
    // Runs on a new connection before the listeners are started again (the sign-in
    // renews an identity token that expired while the server was away).
    void setBeforeResume(std::function<QCoro::Task<void>()> hook) { beforeResume_ = std::move(hook); }

Q_SIGNALS:
    void connectionLost(const platform::Error& error);
    void connectionMade();

private:
    void connectNow();
    void send(const QCborMap& frame, quint64 listener = 0);
    void receive(const QByteArray& bytes);
    // Fails the requests under way; `fail` also ends the listeners.
    void failCalls(const Error& error);
    void fail(const Error& error);
    void lost();
    void resumeListeners();
    Expected<void> checkPin();

    ServerAddress server_;
    QWebSocket* socket_ = nullptr;
    bool connecting_ = false;
    bool connected_ = false;
    QString idToken_;
    QString signedInUser_;
    bool unreachable_ = false;
    quint64 nextId_ = 1;
    // Signed requests made while holding, in order, with the listener each starts (0: a
    // call, whose id is the frame's).
    bool holding_ = false;
    std::deque<std::pair<quint64, QCborMap>> held_;
    // Frames made before the connection was up, with the listener each starts (0: none),
    // so a listener stopped before it was sent is never sent.
    std::deque<std::pair<quint64, QByteArray>> waiting_;
    std::map<quint64, std::function<void(Expected<QCborValue>)>> calls_;
    struct Listener {
        QCborMap frame;  // the listen request, sent again on a new connection
        ListenerEvent onEvent;
        bool resuming = false;  // its next snapshot is the first on a new connection
        bool sent = true;       // started on the current connection
    };
    std::map<quint64, Listener> listeners_;
    QTimer* reconnect_ = nullptr;
    std::function<QCoro::Task<void>()> beforeResume_;
    int reconnectDelayMs_ = 1000;
    std::optional<Error> refusal_;  // why the current connection was refused
};

}  // namespace platform::remote
