/*
 * Carries requests and listeners to one server over a single web socket, as CBOR frames matched to
 * their callers by number. A frame sent while no connection is open waits in a queue and triggers
 * connecting; the queue is emptied once the server's certificate matches the pinned fingerprint.
 * When a connection is lost, pending calls fail, but listeners are kept and sent again on the next
 * connection, with growing pauses between attempts. A refused certificate ends the listeners too.
 * While the connection is holding, signed-in calls and new listeners are set aside until
 * setIdToken() supplies the token they go out with.
 */
#include "platform/remote/remote_connection.h"

#include "platform/core/callback_awaiter.h"
#include "platform/firestore/firestore_error.h"
#include "platform/remote/wire_codec.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

using firestore::codes::kUnavailable;

// Upper-case digits are refused, so the caller lowers the text first; fingerprintOf() gives
// lower-case hex too, which lets the two be compared as plain strings.
bool isFingerprint(const QString& text) {
    if (text.size() != 64) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QString fingerprintOf(const QSslCertificate& certificate) {
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

}  // namespace

Expected<ServerAddress> ServerAddress::parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString fragment = url.fragment();
    const QString fingerprint = fragment.startsWith(u"sha256=") ? fragment.mid(7).toLower() : QString();
    if (!url.isValid() || url.scheme() != u"wss" || url.host().isEmpty() || url.port() <= 0 || !isFingerprint(fingerprint))
        return Error{QString(firestore::codes::kInvalidArgument),
                     u"A server is named as wss://HOST:PORT#sha256=FINGERPRINT (64 hex digits)"_s};
    QUrl plain = url;
    plain.setFragment({});
    return ServerAddress{plain, fingerprint};
}

QString ServerAddress::toString() const { return url.toString() + u"#sha256="_s + fingerprint; }

RemoteConnection::RemoteConnection(ServerAddress server, QObject* parent)
    : QObject(parent), server_(std::move(server)), reconnect_(new QTimer(this)) {
    reconnect_->setSingleShot(true);
    connect(reconnect_, &QTimer::timeout, this, &RemoteConnection::reconnectNow);
}

// The listeners may have been stopped during the pause; without them there is nothing to resume,
// and the next send() connects by itself.
void RemoteConnection::reconnectNow() {
    if (!listeners_.empty()) connectNow();
}

RemoteConnection::~RemoteConnection() {
    // The socket's signals are cut first, so that its closing cannot call lost() on an object
    // being destroyed. Whoever still waits is then told by fail().
    if (socket_) socket_->disconnect(this);
    fail(Error{QString(kUnavailable), u"The connection to the server was closed"_s});
}

// Does nothing while an attempt is running or a connection is open, so send() and the reconnect
// timer may both call it freely.
void RemoteConnection::connectNow() {
    if (connecting_ || connected_) return;
    connecting_ = true;
    refusal_.reset();
    if (socket_) {
        // A late signal of the old socket would otherwise reach lost() and be taken for the end of
        // the new attempt. Deletion is deferred because this may run inside one of that socket's
        // own signals.
        socket_->disconnect(this);
        socket_->deleteLater();
    }
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_->setMaxAllowedIncomingMessageSize(quint64(4 * kMaxRequestBytes));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    socket_->setSslConfiguration(tls);
    // The pinned certificate is the whole trust: a self-signed one that matches is taken,
    // any other is refused, however it was signed.
    connect(socket_, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QSslCertificate shown = socket_->sslConfiguration().peerCertificate();
        if (shown.isNull() && !errors.isEmpty()) shown = errors.first().certificate();
        if (!shown.isNull() && fingerprintOf(shown) == server_.fingerprint)
            socket_->ignoreSslErrors();
        else
            refusal_ = Error{QString(kCertificateMismatch), u"The server's certificate is not the one this computer was paired with"_s};
    });
    connect(socket_, &QWebSocket::connected, this, [this] {
        // A certificate the system accepts raises no sslErrors, so the pin is checked here as
        // well, before any frame is sent. connecting_ stays true on a mismatch, so that lost()
        // still handles the abort and reports the refusal.
        if (auto pinned = checkPin(); !pinned) {
            refusal_ = pinned.error();
            socket_->abort();
            return;
        }
        connecting_ = false;
        connected_ = true;
        unreachable_ = false;
        reconnectDelayMs_ = 1000;
        while (!waiting_.empty()) {
            socket_->sendBinaryMessage(waiting_.front().second);
            waiting_.pop_front();
        }
        // The listeners of a lost connection start again; what changed meanwhile, the
        // requests above included, is in their first snapshot.
        const bool resuming = std::any_of(listeners_.begin(), listeners_.end(), [](const auto& entry) { return entry.second.resuming; });
        // Listeners first made while disconnected are not resuming: their frames were in the queue
        // just sent, so they do not go out twice. When beforeResume_ is set, its task finishes
        // before the others restart.
        if (resuming && beforeResume_)
            QCoro::connect(beforeResume_(), this, [this] { resumeListeners(); });
        else if (resuming)
            resumeListeners();
        Q_EMIT connectionMade();
    });
    connect(socket_, &QWebSocket::binaryMessageReceived, this, &RemoteConnection::receive);
    connect(socket_, &QWebSocket::disconnected, this, &RemoteConnection::lost);
    // A connection that never opened (refused, no route, a failed handshake).
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (!connected_) lost();
    });
    socket_->open(server_.url);
}

// Called both after connecting and from setIdToken(); the `sent` mark keeps a listener from being
// started twice on one connection, and lost() clears it. The stored frame has no token, so each
// restart uses the current one.
void RemoteConnection::resumeListeners() {
    if (!connected_) return;  // lost again: the next connection resumes them
    if (holding_) return;     // with the token, once it is renewed
    for (auto& [id, listener] : listeners_) {
        if (!listener.resuming || listener.sent) continue;
        listener.sent = true;
        QCborMap frame = listener.frame;
        frame.insert(u"t"_s, idToken_);
        socket_->sendBinaryMessage(frame.toCborValue().toCbor());
    }
}

// Both the error and the disconnected signal can lead here for one failure; the two flags let the
// first do the work. Calls are failed rather than repeated, since the server may already have
// carried them out.
void RemoteConnection::lost() {
    if (!connecting_ && !connected_) return;  // told already
    const bool tooLarge = socket_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
    connecting_ = false;
    connected_ = false;
    unreachable_ = !refusal_;
    // A copy, because a callback run below may send something new, and connectNow() then resets
    // refusal_.
    const Error error = refusal_ ? *refusal_
                        : tooLarge ? Error{u"resource-exhausted"_s, u"The server refused a request larger than it accepts"_s}
                                   : Error{QString(kUnavailable), u"The connection to the server was lost"_s};
    if (refusal_) {
        fail(error);  // another certificate: nothing is sent to it again
    } else {
        failCalls(error);
        for (auto& [id, listener] : listeners_) {
            listener.resuming = true;
            listener.sent = false;
        }
        if (!listeners_.empty()) {
            // The pause is used before it is doubled: after a working connection the waits are
            // 1000 ms, 2000 ms, 4000 ms and so on, up to kMaxReconnectDelayMs.
            reconnect_->start(reconnectDelayMs_);
            reconnectDelayMs_ = std::min(reconnectDelayMs_ * 2, kMaxReconnectDelayMs);
        }
    }
    Q_EMIT connectionLost(error);
}

Expected<void> RemoteConnection::checkPin() {
    if (fingerprintOf(socket_->sslConfiguration().peerCertificate()) != server_.fingerprint)
        return Error{QString(kCertificateMismatch), u"The server's certificate is not the one this computer was paired with"_s};
    return {};
}

// The calls are taken out before any callback runs, so a callback may start a new call without
// disturbing the loop or being failed with the rest. Clearing the queue also drops listeners'
// frames; lost() marks those listeners to be sent again.
void RemoteConnection::failCalls(const Error& error) {
    waiting_.clear();
    auto calls = std::exchange(calls_, {});
    for (auto& [id, done] : calls) done(error);
}

void RemoteConnection::fail(const Error& error) {
    failCalls(error);
    auto listeners = std::exchange(listeners_, {});
    // The error has the same "e" form as one sent by the server, so a listener handles both in one
    // way.
    for (auto& [id, listener] : listeners) listener.onEvent(QCborMap{{u"e"_s, encodeError(error)}});
}

void RemoteConnection::send(const QCborMap& frame, quint64 listener) {
    const QByteArray bytes = frame.toCborValue().toCbor();
    if (connected_) {
        socket_->sendBinaryMessage(bytes);
        return;
    }
    // The listener's number is kept beside the bytes so that unlisten() can withdraw a frame that
    // has not left yet.
    waiting_.emplace_back(listener, bytes);
    connectNow();
}

// Each registered call is answered once, by the server, the timeout or a lost connection:
// whichever comes first takes its entry out of calls_ before running the callback. The timeout
// also covers time spent queued or held.
QCoro::Task<Expected<QCborValue>> RemoteConnection::call(QString op, QCborMap args, bool signedIn) {
    const quint64 id = nextId_++;
    QCborMap frame{{u"i"_s, qint64(id)}, {u"op"_s, op}, {u"a"_s, args}};
    if (signedIn) frame.insert(u"t"_s, idToken_);
    const QPointer<RemoteConnection> self(this);
    using Answer = Expected<QCborValue>;
    auto answered = awaitCallback<Answer>([&](std::function<void(Answer)> done) {
        const QByteArray bytes = frame.toCborValue().toCbor();
        if (bytes.size() > kMaxRequestBytes) {
            // Never inside the awaiting call: the answer comes from the event loop.
            QTimer::singleShot(0, [done] {
                done(Error{QString(firestore::codes::kInvalidArgument), u"The request is larger than the server accepts"_s});
            });
            return;
        }
        calls_[id] = done;
        QTimer::singleShot(kCallTimeoutMs, this, [this, id] {
            if (auto it = calls_.find(id); it != calls_.end()) {
                auto late = std::move(it->second);
                calls_.erase(it);
                late(Error{QString(firestore::codes::kDeadlineExceeded), u"The server did not answer in time"_s});
            }
        });
        if (signedIn && holding_)
            held_.emplace_back(0, frame);
        else
            send(frame);
    });
    co_return co_await std::move(answered);
}

// The frame is stored without a token because it may be sent again much later, under another one.
// While holding, it is set aside under the listener's number; held calls are stored under 0.
quint64 RemoteConnection::listen(const QString& op, const QCborMap& args, ListenerEvent onEvent) {
    const quint64 id = nextId_++;
    const QCborMap frame{{u"i"_s, qint64(id)}, {u"op"_s, op}, {u"a"_s, args}};
    listeners_[id] = Listener{frame, std::move(onEvent), false};
    if (holding_) {
        held_.emplace_back(id, frame);
        return id;
    }
    QCborMap signedFrame = frame;
    signedFrame.insert(u"t"_s, idToken_);
    send(signedFrame, id);
    return id;
}

// The first token after holding releases what was set aside; at other times the new token just
// replaces the old for later frames. holding_ must be cleared before the final resumeListeners(),
// which does nothing while it is set.
void RemoteConnection::setIdToken(QString token) {
    idToken_ = std::move(token);
    if (!std::exchange(holding_, false)) return;
    auto held = std::exchange(held_, {});
    for (auto& [listener, frame] : held) {
        // A call that timed out meanwhile, or a listener stopped, is not sent; a listener
        // whose connection was lost meanwhile starts with the others on the next one.
        if (listener) {
            const auto it = listeners_.find(listener);
            if (it == listeners_.end() || (it->second.resuming && !it->second.sent)) continue;
        } else if (!calls_.contains(quint64(frame.value(u"i"_s).toInteger()))) {
            continue;
        }
        frame.insert(u"t"_s, idToken_);
        send(frame, listener);
    }
    resumeListeners();
}

// The server is told only over an open connection. Otherwise removing the entry is enough, as a
// later connection resumes just what is still in listeners_. The request's number is not in
// calls_, so receive() drops any answer to it.
void RemoteConnection::unlisten(quint64 id) {
    std::erase_if(held_, [id](const auto& held) { return held.first == id; });
    if (!listeners_.erase(id)) return;
    std::erase_if(waiting_, [id](const auto& waiting) { return waiting.first == id; });
    if (connected_) send(QCborMap{{u"i"_s, qint64(nextId_++)}, {u"op"_s, u"unlisten"_s}, {u"a"_s, QCborMap{{u"l"_s, qint64(id)}}}});
}

// A frame with "L" is an event for that listener; any other is matched to a call by "i". In both,
// "e" carries an error, which for a listener is also its last event. Numbers no longer known, such
// as those of calls that timed out, are ignored.
void RemoteConnection::receive(const QByteArray& bytes) {
    auto frame = decodeFrame(bytes);
    if (!frame) return;  // nothing to match it with; the request times out
    if (frame->contains(u"L"_s)) {
        const auto it = listeners_.find(quint64(frame->value(u"L"_s).toInteger()));
        if (it == listeners_.end()) return;
        if (frame->contains(u"e"_s)) {
            auto ended = std::move(it->second.onEvent);
            listeners_.erase(it);
            ended(*frame);
            return;
        }
        QCborMap event = *frame;
        // The first event after a reconnect is marked "resumed", and later ones are not, so the
        // listener can tell a fresh start from an ordinary change.
        if (std::exchange(it->second.resuming, false)) event.insert(u"resumed"_s, true);
        const ListenerEvent onEvent = it->second.onEvent;  // it may unlisten inside
        onEvent(event);
        return;
    }
    const auto it = calls_.find(quint64(frame->value(u"i"_s).toInteger()));
    if (it == calls_.end()) return;
    // The entry is removed before the callback runs, since the callback may make calls of its own
    // and change calls_.
    auto done = std::move(it->second);
    calls_.erase(it);
    if (frame->contains(u"e"_s))
        done(decodeError(frame->value(u"e"_s)));
    else
        done(frame->value(u"r"_s));
}

}  // namespace platform::remote
