#include "server/network/document_socket_server.h"

#include "platform/auth/auth_mails.h"
#include "platform/auth/auth_store.h"
#include "platform/core/callback_awaiter.h"
#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore_client.h"
#include "platform/firestore/firestore_error.h"
#include "platform/http/http_host.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_storage.h"
#include "platform/remote/wire_codec.h"
#include "platform/storage/storage.h"
#include "server/network/remembered_writes.h"
#include "server/rules/access_rules.h"
#include "server/rules/key_read_limiter.h"
#include "server/rules/listening_callers.h"

#include <QCborArray>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <map>
#include <set>

using namespace Qt::StringLiterals;
namespace fs = platform::firestore;
namespace codes = platform::firestore::codes;

Q_LOGGING_CATEGORY(lcDocumentServer, "kestrova.server.network")
// One line per request, "request OP PATH": off unless the logging rules turn it on
// ("kestrova.server.requests.debug=true"), to see which requests a computer repeats.
Q_LOGGING_CATEGORY(lcServerRequests, "kestrova.server.requests", QtWarningMsg)

namespace server {

// Requests per minute for each key (a user, a network address): a window per key that
// starts at its first request. Memory stays bounded: keys whose window has ended go at
// the next sweep, and past `keysKept` the server refuses new keys rather than forget
// old ones.
class CallerBudgets {
public:
    explicit CallerBudgets(const platform::Clock& clock) : clock_(clock) {}

    bool spend(const QString& key, int perMinute) {
        const qint64 now = clock_.monotonicMicros();
        if (windows_.size() > kKeysKept) sweep(now);
        auto it = windows_.find(key);
        if (it == windows_.end()) {
            if (windows_.size() > kKeysKept) return false;
            it = windows_.insert(key, Window{now, 0});
        } else if (now - it->start >= kWindowMicros) {
            *it = Window{now, 0};
        }
        if (it->spent >= perMinute) return false;
        ++it->spent;
        return true;
    }

private:
    struct Window {
        qint64 start = 0;
        int spent = 0;
    };
    static constexpr qint64 kWindowMicros = 60'000'000;
    static constexpr qsizetype kKeysKept = 100'000;

    void sweep(qint64 now) {
        for (auto it = windows_.begin(); it != windows_.end();)
            it = now - it->start >= kWindowMicros ? windows_.erase(it) : std::next(it);
    }

    const platform::Clock& clock_;
    QHash<QString, Window> windows_;
};

// One client's connection: its requests, answered in turn, and its live listeners.
class DocumentSession : public QObject {
public:
    struct Shared {
        DocumentSocketServer::Services& services;
        const NetworkLimits& limits;
        std::shared_ptr<KeyReadLimiter> keys;
        QPointer<ListeningCallers> callers;
        CallerBudgets& budgets;
        QNetworkAccessManager& network;
        const QByteArray& forwardingKey;
        std::shared_ptr<RememberedWrites> remembered;
    };

    DocumentSession(QWebSocket* socket, Shared shared, QObject* parent)
        : QObject(parent), socket_(socket), shared_(std::move(shared)), peer_(socket->peerAddress().toString()) {
        socket_->setParent(this);
        socket_->setMaxAllowedIncomingMessageSize(quint64(shared_.limits.maxRequestBytes));
        socket_->setMaxAllowedIncomingFrameSize(quint64(shared_.limits.maxRequestBytes));
        connect(socket_, &QWebSocket::binaryMessageReceived, this, &DocumentSession::receive);
        connect(socket_, &QWebSocket::textMessageReceived, this,
                [this] { socket_->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, u"Binary frames only"_s); });
        connect(socket_, &QWebSocket::pong, this, [this] { lastHeard_ = shared_.services.clock.monotonicMicros(); });
        lastHeard_ = shared_.services.clock.monotonicMicros();
        // Pings keep a quiet but live client connected; a dead one goes at the idle limit.
        idle_.setInterval(std::max<qint64>(1000, shared_.limits.idleTimeout.count() / 3));
        connect(&idle_, &QTimer::timeout, this, &DocumentSession::checkIdle);
        idle_.start();
    }

    ~DocumentSession() override { listeners_.clear(); }

    QWebSocket* socket() const { return socket_; }
    const QString& peer() const { return peer_; }

    void checkIdle() {
        dropStaleUploads();
        const qint64 silentMicros = shared_.services.clock.monotonicMicros() - lastHeard_;
        if (silentMicros >= qint64(shared_.limits.idleTimeout.count()) * 1000) {
            socket_->close(QWebSocketProtocol::CloseCodeGoingAway, u"Idle"_s);
            return;
        }
        socket_->ping();
    }

private:
    using Answer = platform::Expected<QCborValue>;

    void receive(const QByteArray& bytes) {
        lastHeard_ = shared_.services.clock.monotonicMicros();
        auto frame = platform::remote::decodeFrame(bytes);
        if (!frame || !frame->value(u"i"_s).isInteger() || !frame->value(u"op"_s).isString()) {
            // Nothing to answer to: the client does not speak this protocol.
            socket_->close(QWebSocketProtocol::CloseCodeProtocolError, u"Malformed frame"_s);
            return;
        }
        const qint64 id = frame->value(u"i"_s).toInteger();
        const QString op = frame->value(u"op"_s).toString();
        if (pending_.size() >= size_t(shared_.limits.maxPendingPerConnection) || pending_.contains(id))
            return answer(id, fs::makeError(codes::kUnavailable, u"Too many requests under way on this connection"_s));
        if (!shared_.budgets.spend(u"peer:"_s + peer_, shared_.limits.requestsPerMinutePerPeer))
            return answer(id, exhausted());
        const QCborMap args = frame->value(u"a"_s).toMap();
        if (lcServerRequests().isDebugEnabled())
            qCDebug(lcServerRequests).noquote() << "request" << op.left(40) << requestSubject(args).left(300);
        if (op == u"unlisten") {
            listeners_.erase(args.value(u"l"_s).toInteger(-1));
            return;
        }
        if (op == u"function") return start(id, callFunction(args));
        // A download address of the server's storage, opened on a computer of the family:
        // the object's token or the caller's identity token opens it, as on the server.
        if (op == u"download") return start(id, forwardDownload(args));
        // The server's time, which the clients' clocks follow: asked before any sign-in.
        if (op == u"time") return answer(id, QCborValue(shared_.services.clock.nowMicros()));
        if (op == u"signIn" || op == u"refresh" || op == u"signOut") {
            if (!shared_.budgets.spend(u"sign-in:"_s + peer_, shared_.limits.signInsPerMinutePerPeer))
                return answer(id, exhausted());
            return start(id, authenticate(op, args));
        }
        // Mailed links and password resets: as many per address as sign-ins, since each
        // sends a mail or tries a code.
        if (op == u"authAction") {
            if (!shared_.budgets.spend(u"sign-in:"_s + peer_, shared_.limits.signInsPerMinutePerPeer))
                return answer(id, exhausted());
            return start(id, authAction(args));
        }
        // Everything else reads or writes documents, as the token's user.
        const QString token = frame->value(u"t"_s).toString();
        // A computer waiting to be linked has no sign-in yet: it may read and follow its
        // own hand-off document, and delete it once it has replaced its code (so that no
        // token is written into a code nobody waits on), as a signed-out caller whom the
        // rules judge (the key is the secret, and the rules count the keys tried).
        if (token.isEmpty() && (isHandOffRead(op, args) || isHandOffDelete(op, args))) {
            const auto client = signedOutClient();
            if (op == u"get") return start(id, get(client, args));
            if (op == u"commit") return start(id, commit(client, args));
            return listen(client, id, op, args);
        }
        auto verified = shared_.services.auth.verifyIdToken(token);
        if (!verified)
            return answerOrEnd(op, id, fs::makeError(codes::kUnauthenticated, u"The request carries no valid identity token"_s));
        if (!shared_.budgets.spend(u"user:"_s + verified->uid, shared_.limits.requestsPerMinutePerCaller))
            return answerOrEnd(op, id, exhausted());
        const auto record = shared_.services.auth.userByUid(verified->uid);
        if (!record || record->disabled)
            return answerOrEnd(op, id, fs::makeError(codes::kUnauthenticated, u"The request carries no valid identity token"_s));
        const auto client = clientFor(*record);
        if (op == u"get") return start(id, get(client, args));
        if (op == u"query") return start(id, query(client, args));
        if (op == u"commit")
            return start(id, commitOnce(shared_.remembered, shared_.services.documents, rulesFor(*record), record->uid,
                                        shared_.services.clock.nowMicros(), args));
        if (op == u"listenDoc" || op == u"listenQuery") return listen(client, id, op, args);
        if (op.startsWith(u"storageUpload")) return answer(id, uploadRequest(op, *record, args));
        if (op.startsWith(u"storage")) return answer(id, storageRequest(op, *record, args));
        answer(id, fs::makeError(codes::kInvalidArgument, u"Unknown operation"_s));
    }

    // What a request is about, for the request log: the document, the query's collection
    // or group, the first write's document, the function.
    static QString requestSubject(const QCborMap& args) {
        if (args.value(u"p"_s).isString()) return args.value(u"p"_s).toString();
        if (args.value(u"path"_s).isString()) return args.value(u"path"_s).toString();
        const QCborMap query = args.value(u"q"_s).toMap();
        if (query.value(u"c"_s).isString()) return query.value(u"c"_s).toString();
        if (query.value(u"g"_s).isString()) return u"*/"_s + query.value(u"g"_s).toString();
        const QCborArray writes = args.value(u"w"_s).toArray();
        if (!writes.isEmpty() && writes.first().toMap().value(u"p"_s).isString())
            return writes.first().toMap().value(u"p"_s).toString();
        return u"-"_s;
    }

    static platform::Error exhausted() {
        return fs::makeError(QLatin1StringView("resource-exhausted"), u"Too many requests; try again in a minute"_s);
    }

    // A read or listener of one "authentication/{key}" document.
    static bool isHandOffPath(const QString& path) {
        const QStringList segments = path.split(u'/');
        return segments.size() == 2 && segments[0] == u"authentication" && !segments[1].isEmpty() &&
               segments[1] != u"." && segments[1] != u"..";
    }

    static bool isHandOffRead(const QString& op, const QCborMap& args) {
        if (op != u"get" && op != u"listenDoc") return false;
        const QCborValue path = args.value(u"p"_s);
        return path.isString() && isHandOffPath(path.toString());
    }

    // A commit of one delete of one "authentication/{key}" document, nothing else.
    static bool isHandOffDelete(const QString& op, const QCborMap& args) {
        if (op != u"commit" || !args.value(u"v"_s).toMap().isEmpty()) return false;
        const QCborArray writes = args.value(u"w"_s).toArray();
        if (writes.size() != 1) return false;
        auto mutation = platform::remote::decodeMutation(writes.first());
        return mutation && mutation->kind == fs::Mutation::Kind::Delete && isHandOffPath(mutation->path);
    }

    std::shared_ptr<fs::FirestoreClient> signedOutClient() {
        auto rules =
            std::make_shared<AccessRules>([] { return std::optional<Caller>(); }, documentRules(), shared_.keys,
                                          shared_.services.clock, AccessRules::ListenerCallerSource{});
        return std::make_shared<fs::FirestoreClient>(shared_.services.documents, std::move(rules));
    }

    // The store as this user reaches it: the rules bound to them as the server holds them now.
    std::shared_ptr<fs::FirestoreClient> clientFor(const platform::AuthUserRecord& record) {
        return std::make_shared<fs::FirestoreClient>(shared_.services.documents, rulesFor(record));
    }

    std::shared_ptr<AccessRules> rulesFor(const platform::AuthUserRecord& record) {
        const Caller caller = Caller::fromClaims(record.uid, record.customClaims);
        AccessRules::ListenerCallerSource listening;
        if (auto* callers = shared_.callers.data())
            listening = [callers = QPointer<ListeningCallers>(callers), uid = record.uid]() -> AccessRules::CallerSource {
                if (!callers) return [] { return std::optional<Caller>(); };
                return callers->followUser(uid);
            };
        return std::make_shared<AccessRules>([caller] { return std::optional<Caller>(caller); }, documentRules(),
                                             shared_.keys, shared_.services.clock, std::move(listening));
    }

    // One storage operation as this user: the storage rules judge it as they judge the
    // program's own client. The operations are quick and done at once.
    Answer storageRequest(const QString& op, const platform::AuthUserRecord& record, const QCborMap& args) {
        namespace remote = platform::remote;
        platform::Storage* store = shared_.services.storage;
        if (!store) return fs::makeError(codes::kUnavailable, u"This server keeps no files"_s);
        const QCborValue bucket = args.value(u"b"_s);
        const QCborValue path = args.value(u"p"_s);
        if (!bucket.isString() || !path.isString())
            return fs::makeError(codes::kInvalidArgument, u"A storage request names its bucket and path"_s);
        const platform::StorageCaller caller{record.uid, record.customClaims};
        auto checked = store->checkedClient([caller] { return std::optional(caller); });
        const QString b = bucket.toString();
        const QString p = path.toString();
        const auto metadataAnswer = [](const platform::Expected<platform::StorageMetadata>& m) -> Answer {
            if (!m) return m.error();
            return remote::encodeStorageMetadata(*m);
        };
        if (op == u"storagePut") {
            const QCborValue data = args.value(u"d"_s);
            if (!data.isByteArray()) return fs::makeError(codes::kInvalidArgument, u"An upload carries its bytes"_s);
            if (data.toByteArray().size() > shared_.limits.maxUploadBytes)
                return platform::Error{QString(platform::errc::kSizeExceeded),
                                       u"An upload is limited to %1 bytes"_s.arg(shared_.limits.maxUploadBytes)};
            auto metadata = remote::decodeUploadMetadata(args.value(u"m"_s));
            if (!metadata) return metadata.error();
            return metadataAnswer(checked->putNow(b, p, data.toByteArray(), *metadata, {}));
        }
        if (op == u"storageGet") {
            const qint64 asked = args.value(u"n"_s).toInteger(shared_.limits.maxDownloadBytes);
            const qint64 maxSize = std::clamp<qint64>(asked, 0, shared_.limits.maxDownloadBytes);
            auto bytes = checked->getNow(b, p, maxSize);
            if (!bytes) return bytes.error();
            return QCborValue(*bytes);
        }
        if (op == u"storageList") {
            const QCborValue count = args.value(u"n"_s);
            const QCborValue token = args.value(u"k"_s);
            if (!(count.isUndefined() || count.isInteger()) || !(token.isUndefined() || token.isString()))
                return fs::makeError(codes::kInvalidArgument, u"A listing's page is malformed"_s);
            std::optional<int> maxResults;
            if (count.isInteger()) maxResults = int(std::clamp<qint64>(count.toInteger(), -1, 1'000'000));
            std::optional<QString> pageToken;
            if (token.isString()) pageToken = token.toString();
            auto listed = checked->listNow(b, p, maxResults, pageToken);
            if (!listed) return listed.error();
            return remote::encodeStorageList(*listed);
        }
        if (op == u"storageDelete") {
            auto removed = checked->removeNow(b, p);
            if (!removed) return removed.error();
            return QCborValue(QCborValue::Null);
        }
        if (op == u"storageMetadata") return metadataAnswer(checked->metadataNow(b, p));
        // The object's download token, judged as a read of it; the computer names its own
        // loopback host in the address, which it forwards here ("download").
        if (op == u"storageDownloadUrl") {
            auto url = checked->downloadUrlNow(b, p);
            if (!url) return url.error();
            return QCborValue(QUrlQuery(QUrl(*url)).queryItemValue(u"token"_s, QUrl::FullyDecoded));
        }
        if (op == u"storageUpdateMetadata") {
            const QCborValue type = args.value(u"contentType"_s);
            if (!(type.isUndefined() || (type.isString() && type.toString().size() <= 256)))
                return fs::makeError(codes::kInvalidArgument, u"A content type is a short text"_s);
            platform::MetadataUpdate update;
            if (type.isString()) update.contentType = type.toString();
            return metadataAnswer(checked->updateMetadataNow(b, p, update));
        }
        return fs::makeError(codes::kInvalidArgument, u"Unknown operation"_s);
    }

    // An upload larger than one request, in parts: "storageUploadStart" names the object,
    // its metadata and its size (within maxUploadBytes) and is judged by the storage rules
    // at once; "storageUploadPart" appends the next bytes at the offset the server has;
    // "storageUploadFinish" stores the whole, judged again as a put. The parts wait in an
    // owner-only temporary file that goes with the upload: when it is finished, when the
    // connection closes, or when nothing came for it within the idle limit.
    Answer uploadRequest(const QString& op, const platform::AuthUserRecord& record, const QCborMap& args) {
        namespace remote = platform::remote;
        platform::Storage* store = shared_.services.storage;
        if (!store) return fs::makeError(codes::kUnavailable, u"This server keeps no files"_s);
        const platform::StorageCaller caller{record.uid, record.customClaims};
        auto checked = store->checkedClient([caller] { return std::optional(caller); });
        const qint64 now = shared_.services.clock.monotonicMicros();
        if (op == u"storageUploadStart") {
            const QCborValue bucket = args.value(u"b"_s);
            const QCborValue path = args.value(u"p"_s);
            const QCborValue size = args.value(u"n"_s);
            if (!bucket.isString() || !path.isString() || !size.isInteger() || size.toInteger() < 0)
                return fs::makeError(codes::kInvalidArgument, u"An upload names its bucket, path and size"_s);
            if (size.toInteger() > shared_.limits.maxUploadBytes)
                return platform::Error{QString(platform::errc::kSizeExceeded),
                                       u"An upload is limited to %1 bytes"_s.arg(shared_.limits.maxUploadBytes)};
            auto metadata = remote::decodeUploadMetadata(args.value(u"m"_s));
            if (!metadata) return metadata.error();
            if (auto allowed = checked->mayPutNow(bucket.toString(), path.toString()); !allowed) return allowed.error();
            if (uploads_.size() >= kUploadsPerConnection)
                return platform::Error{u"resource-exhausted"_s, u"Too many uploads under way on this connection"_s};
            auto file = std::make_unique<QTemporaryFile>();
            if (!file->open()) return fs::makeError(codes::kUnavailable, u"The server cannot keep the upload"_s);
            const qint64 id = nextUpload_++;
            uploads_[id] = Upload{record.uid, bucket.toString(), path.toString(), *metadata, size.toInteger(), now, std::move(file)};
            return QCborValue(id);
        }
        auto found = uploads_.find(args.value(u"u"_s).toInteger(-1));
        if (found == uploads_.end() || found->second.uid != record.uid)
            return fs::makeError(codes::kNotFound, u"No such upload under way"_s);
        Upload& upload = found->second;
        upload.touched = now;
        const qint64 received = upload.file->size();
        if (op == u"storageUploadPart") {
            const QCborValue offset = args.value(u"o"_s);
            const QCborValue data = args.value(u"d"_s);
            if (!offset.isInteger() || !data.isByteArray())
                return fs::makeError(codes::kInvalidArgument, u"A part names its offset and carries its bytes"_s);
            // A part sent again after a lost answer is already here: the offset says so.
            if (offset.toInteger() != received)
                return platform::Error{QString(codes::kFailedPrecondition), u"The upload continues at byte %1"_s.arg(received)};
            const QByteArray bytes = data.toByteArray();
            if (received + bytes.size() > upload.total) {
                uploads_.erase(found);
                return platform::Error{QString(platform::errc::kSizeExceeded), u"The upload is larger than it said"_s};
            }
            if (upload.file->write(bytes) != bytes.size() || !upload.file->flush()) {
                uploads_.erase(found);
                return fs::makeError(codes::kUnavailable, u"The server cannot keep the upload"_s);
            }
            return QCborValue(upload.file->size());
        }
        if (op == u"storageUploadFinish") {
            Upload done = std::move(upload);
            uploads_.erase(found);
            if (received != done.total)
                return fs::makeError(codes::kFailedPrecondition, u"The upload is not complete"_s);
            if (!done.file->seek(0)) return fs::makeError(codes::kUnavailable, u"The server cannot read the upload"_s);
            const QByteArray whole = done.file->readAll();
            if (whole.size() != done.total) return fs::makeError(codes::kUnavailable, u"The server cannot read the upload"_s);
            auto stored = checked->putNow(done.bucket, done.path, whole, done.metadata, {});
            if (!stored) return stored.error();
            return remote::encodeStorageMetadata(*stored);
        }
        if (op == u"storageUploadCancel") {
            uploads_.erase(found);
            return QCborValue(true);
        }
        return fs::makeError(codes::kInvalidArgument, u"Unknown operation"_s);
    }

    // Uploads nothing came for within the idle limit go (their temporary files with them).
    void dropStaleUploads() {
        const qint64 now = shared_.services.clock.monotonicMicros();
        const qint64 limitMicros = qint64(shared_.limits.idleTimeout.count()) * 1000;
        std::erase_if(uploads_, [&](const auto& entry) { return now - entry.second.touched >= limitMicros; });
    }

    // Runs the request; its answer, or "deadline-exceeded" when it takes too long.
    void start(qint64 id, QCoro::Task<Answer> task) {
        pending_.insert(id);
        QTimer::singleShot(shared_.limits.requestDeadline, this, [this, id] {
            if (pending_.contains(id))
                answer(id, fs::makeError(codes::kDeadlineExceeded, u"The request took too long"_s));
        });
        QCoro::connect(std::move(task), this, [this, id](const Answer& result) {
            if (pending_.contains(id)) answer(id, result);
        });
    }

    void answer(qint64 id, const Answer& result) {
        pending_.erase(id);
        QCborMap frame{{u"i"_s, id}};
        if (result)
            frame.insert(u"r"_s, *result);
        else
            frame.insert(u"e"_s, platform::remote::encodeError(result.error()));
        send(frame);
    }

    void answerOrEnd(const QString& op, qint64 id, const platform::Error& error) {
        if (op.startsWith(u"listen"))
            send(QCborMap{{u"L"_s, id}, {u"e"_s, platform::remote::encodeError(error)}});
        else
            answer(id, error);
    }

    void send(const QCborMap& frame) {
        if (socket_->state() == QAbstractSocket::ConnectedState) socket_->sendBinaryMessage(frame.toCborValue().toCbor());
    }

    static QCoro::Task<Answer> get(std::shared_ptr<fs::FirestoreClient> client, QCborMap args) {
        if (!args.value(u"p"_s).isString()) co_return fs::makeError(codes::kInvalidArgument, u"A read names its document"_s);
        auto reading = client->getDocument(args.value(u"p"_s).toString());
        auto read = co_await std::move(reading);
        if (!read) co_return read.error();
        co_return platform::remote::encodeDocumentRead(*read);
    }

    static QCoro::Task<Answer> query(std::shared_ptr<fs::FirestoreClient> client, QCborMap args) {
        auto decoded = platform::remote::decodeQuery(args.value(u"q"_s));
        if (!decoded) co_return decoded.error();
        auto running = client->runQuery(std::move(*decoded));
        auto read = co_await std::move(running);
        if (!read) co_return read.error();
        co_return platform::remote::encodeQueryRead(*read);
    }

    // `mark`, when given, is committed with the writes and expected missing (a write id's mark).
    static QCoro::Task<Answer> commit(std::shared_ptr<fs::FirestoreClient> client, QCborMap args,
                                      std::optional<fs::Mutation> mark = std::nullopt) {
        std::vector<fs::Mutation> mutations;
        const QCborArray writes = args.value(u"w"_s).toArray();
        if (writes.size() > 500) co_return fs::makeError(codes::kInvalidArgument, u"A commit holds at most 500 writes"_s);
        for (const QCborValue& write : writes) {
            auto mutation = platform::remote::decodeMutation(write);
            if (!mutation) co_return mutation.error();
            mutations.push_back(std::move(*mutation));
        }
        QHash<QString, qint64> versions;
        const QCborMap expected = args.value(u"v"_s).toMap();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            if (!it.key().isString() || !it.value().isInteger())
                co_return fs::makeError(codes::kInvalidArgument, u"Malformed request: read versions"_s);
            versions.insert(it.key().toString(), it.value().toInteger());
        }
        if (mark) {
            versions.insert(mark->path, 0);
            mutations.push_back(std::move(*mark));
        }
        auto committing = client->commit(std::move(mutations), std::move(versions));
        auto committed = co_await std::move(committing);
        if (!committed) co_return committed.error();
        co_return QCborValue(true);
    }

    // A commit that names its write id ("wid") is applied once per user and id: sent again
    // (its answer lost), it is answered as the first time; while the first is still under
    // way, "aborted", which the computer tries again later. The id's mark goes into the
    // store with the writes, so a server started again after applying it (its answer never
    // sent) still knows it: the repeat's commit, which expects no mark, fails and applies
    // nothing, and the mark found answers it.
    static QCoro::Task<Answer> commitOnce(std::shared_ptr<RememberedWrites> remembered,
                                          std::shared_ptr<fs::FirestoreCore> documents,
                                          std::shared_ptr<AccessRules> rules, QString uid, qint64 nowMicros,
                                          QCborMap args) {
        const QCborValue wid = args.value(u"wid"_s);
        if (wid.isUndefined()) {
            auto committing = commit(std::make_shared<fs::FirestoreClient>(documents, std::move(rules)), std::move(args));
            co_return co_await std::move(committing);
        }
        if (!wid.isString() || !RememberedWrites::isWriteId(wid.toString()))
            co_return fs::makeError(codes::kInvalidArgument, u"Malformed request: write id"_s);
        const QString writeId = wid.toString();
        const RememberedWrites::Seen seen = remembered->begin(uid, writeId);
        if (seen.state == RememberedWrites::State::Done) {
            if (seen.error) co_return *seen.error;
            co_return QCborValue(true);
        }
        if (seen.state == RememberedWrites::State::UnderWay)
            co_return fs::makeError(codes::kAborted, u"This write is still under way"_s);
        const QString markPath = RememberedWrites::markPath(uid, writeId);
        auto writer = std::make_shared<fs::FirestoreClient>(documents, RememberedWrites::allowingMark(rules, markPath));
        auto committing = commit(writer, std::move(args), RememberedWrites::markOf(uid, writeId, nowMicros));
        Answer committed = co_await std::move(committing);
        if (!committed && committed.error().code == codes::kAborted) {
            // Aborted by the mark already there, or by a change of a read document.
            auto housekeeping = std::make_shared<fs::FirestoreClient>(documents, std::make_shared<fs::AllowAllPolicy>());
            auto reading = housekeeping->getDocument(markPath);
            auto read = co_await std::move(reading);
            if (read && read->document) committed = QCborValue(true);
        }
        remembered->finish(uid, writeId, committed ? platform::Expected<void>() : platform::Expected<void>(committed.error()));
        co_return committed;
    }

    void listen(const std::shared_ptr<fs::FirestoreClient>& client, qint64 id, const QString& op, const QCborMap& args) {
        if (listeners_.size() >= size_t(shared_.limits.maxListenersPerConnection))
            return answerOrEnd(op, id, exhausted());
        if (listeners_.contains(id)) return answerOrEnd(op, id, fs::makeError(codes::kInvalidArgument, u"Listener id in use"_s));
        const QPointer<DocumentSession> self(this);
        if (op == u"listenDoc") {
            if (!args.value(u"p"_s).isString())
                return answerOrEnd(op, id, fs::makeError(codes::kInvalidArgument, u"A listener names its document"_s));
            listeners_[id] = client->listenDocument(
                args.value(u"p"_s).toString(),
                [self, id](const platform::Expected<fs::DocumentPtr>& document, bool fromCache, bool pending) {
                    if (!self) return;
                    if (!document) return self->endListener(id, document.error());
                    QCborMap snapshot{{u"doc"_s, platform::remote::encodeDocument(*document)}};
                    if (fromCache) snapshot.insert(u"fc"_s, true);
                    if (pending) snapshot.insert(u"pw"_s, true);
                    self->send(QCborMap{{u"L"_s, id}, {u"s"_s, snapshot}});
                });
            return;
        }
        auto decoded = platform::remote::decodeQuery(args.value(u"q"_s));
        if (!decoded) return answerOrEnd(op, id, decoded.error());
        listeners_[id] = client->listenQuery(*decoded, [self, id](const platform::Expected<fs::ViewSnapshot>& snapshot) {
            if (!self) return;
            if (!snapshot) return self->endListener(id, snapshot.error());
            self->send(QCborMap{{u"L"_s, id}, {u"s"_s, platform::remote::encodeViewChanges(*snapshot)}});
        });
    }

    void endListener(qint64 id, const platform::Error& error) {
        send(QCborMap{{u"L"_s, id}, {u"e"_s, platform::remote::encodeError(error)}});
        // Not inside the store's own delivery: the handle goes on the next turn.
        QTimer::singleShot(0, this, [this, id] { listeners_.erase(id); });
    }

    // A call of one of the service's functions, handed to the server's own HTTP host as
    // it came (its body and "Authorization" header); the host and the function check it
    // as they check any call, and its answer goes back whole.
    QCoro::Task<Answer> callFunction(QCborMap args) {
        const QString path = args.value(u"path"_s).toString();
        static const QRegularExpression kFunctionPath(u"^/functions/[A-Za-z0-9_-]{1,100}$"_s);
        if (!shared_.services.functions.isValid() || !kFunctionPath.match(path).hasMatch())
            co_return fs::makeError(codes::kNotFound, u"No such function"_s);
        QUrl url = shared_.services.functions;
        url.setPath(path);
        QNetworkRequest request(url);
        // As the caller named it (Qt's typed header takes no bytes and would drop it).
        const QCborValue type = args.value(u"type"_s);
        request.setRawHeader("Content-Type",
                             (type.isByteArray() ? type.toByteArray() : type.toString().toUtf8()).left(200));
        // An answer no larger than a client takes in (four requests' worth).
        co_return co_await forward(std::move(request), args, args.value(u"body"_s).toByteArray(),
                                   3 * platform::remote::RemoteConnection::kMaxRequestBytes);
    }

    // A download address ("/v0/b/BUCKET/o/PATH?alt=media&token=…") handed to the server's
    // own HTTP host, which judges it by the object's token or the caller's identity token
    // and the storage rules as it judges any download; the answer is cut off at
    // `maxDownloadBytes` ("size-exceeded", nothing of it sent).
    QCoro::Task<Answer> forwardDownload(QCborMap args) {
        const QString path = args.value(u"path"_s).toString();
        const QString query = args.value(u"query"_s).toString();
        // Percent-encoded as the computer received it; nothing that could leave the path.
        static const QRegularExpression kDownloadPath(u"^/v0/b/[A-Za-z0-9._%-]{1,300}/o/[A-Za-z0-9._~%!$&'()*+,;=:@-]{1,3000}$"_s);
        static const QRegularExpression kDownloadQuery(u"^[A-Za-z0-9._~%!$'()*+,;=:@/?&-]{0,1000}$"_s);
        if (!shared_.services.functions.isValid() || !kDownloadPath.match(path).hasMatch() ||
            !kDownloadQuery.match(query).hasMatch())
            co_return fs::makeError(codes::kNotFound, u"No such object"_s);
        QUrl url = QUrl::fromEncoded(shared_.services.functions.toString(QUrl::StripTrailingSlash | QUrl::FullyEncoded).toLatin1() +
                                     path.toLatin1() + (query.isEmpty() ? QByteArray() : "?" + query.toLatin1()), QUrl::StrictMode);
        if (!url.isValid() || url.host() != shared_.services.functions.host() || url.port() != shared_.services.functions.port())
            co_return fs::makeError(codes::kNotFound, u"No such object"_s);
        co_return co_await forward(QNetworkRequest(url), args, std::nullopt, shared_.limits.maxDownloadBytes);
    }

    // One request to the server's own HTTP host on the caller's behalf (a POST of `body`,
    // or a GET without one): its "Authorization" header as the caller sent it, and the
    // caller's address, which the host believes from this process alone. An answer larger
    // than `maxAnswerBytes` is dropped as it arrives.
    QCoro::Task<Answer> forward(QNetworkRequest request, const QCborMap& args, std::optional<QByteArray> body,
                                qint64 maxAnswerBytes) {
        if (const QByteArray authorization = args.value(u"auth"_s).toByteArray(); !authorization.isEmpty())
            request.setRawHeader("Authorization", authorization.left(16 * 1024));
        // The host limits callers by address: it is told this computer's, which it believes
        // from this process alone.
        request.setRawHeader(platform::HttpHost::kForwardedForHeader.toByteArray(), peer_.toLatin1());
        request.setRawHeader(platform::HttpHost::kForwardingKeyHeader.toByteArray(), shared_.forwardingKey);
        request.setTransferTimeout(int(shared_.limits.requestDeadline.count()));
        QNetworkReply* reply = body ? shared_.network.post(request, *body) : shared_.network.get(request);
        auto tooLarge = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, tooLarge, maxAnswerBytes](qint64 received, qint64 total) {
                             if (*tooLarge || (received <= maxAnswerBytes && total <= maxAnswerBytes)) return;
                             *tooLarge = true;
                             reply->abort();
                         });
        auto finished = platform::awaitCallback<bool>([reply](std::function<void(bool)> done) {
            QObject::connect(reply, &QNetworkReply::finished, reply, [done] { done(true); });
        });
        co_await std::move(finished);
        reply->deleteLater();
        if (*tooLarge)
            co_return platform::Error{QString(platform::errc::kSizeExceeded),
                                      u"An answer through the family's server is limited to %1 bytes"_s.arg(maxAnswerBytes)};
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) co_return fs::makeError(codes::kUnavailable, u"The server's own host could not be reached"_s);
        co_return QCborValue(QCborMap{{u"status"_s, status},
                                      {u"body"_s, reply->readAll()},
                                      {u"type"_s, reply->header(QNetworkRequest::ContentTypeHeader).toString()}});
    }

    // The mailed sign-in links and password resets, as the sign-in client of the embedded
    // back end does them. A sign-in link opens only this server's own pages: a caller may
    // not have a code mailed to someone else within a link to a site of its choosing.
    QCoro::Task<Answer> authAction(QCborMap args) {
        platform::AuthStore& auth = shared_.services.auth;
        const QString action = args.value(u"do"_s).toString();
        const QString email = args.value(u"email"_s).toString().left(320);
        const QString code = args.value(u"code"_s).toString().left(512);
        if (action == u"sendSignInLink") {
            const QUrl target(args.value(u"continueUrl"_s).toString().left(2048), QUrl::StrictMode);
            const auto ownPages = [&target](const QUrl& own) {
                return own.isValid() && target.scheme() == own.scheme() && target.host() == own.host() &&
                       target.port() == own.port();
            };
            if (!target.isValid() || !(ownPages(shared_.services.functions) || ownPages(shared_.services.publicPages)))
                co_return platform::Error{u"unauthorized-continue-uri"_s,
                                          u"A sign-in link may open this server's own pages only"_s};
            auto link = auth.generateSignInWithEmailLink(email, target.toString());
            if (!link) co_return link.error();
            auto sent = auth.sendMail(platform::signInLinkMail(email, *link));
            if (!sent) co_return sent.error();
            co_return QCborValue(true);
        }
        if (action == u"sendPasswordReset") {
            auto link = auth.generatePasswordResetLink(email);
            if (!link) co_return link.error();
            auto sent = auth.sendMail(platform::passwordResetMail(email, *link));
            if (!sent) co_return sent.error();
            co_return QCborValue(true);
        }
        if (action == u"checkActionCode") {
            auto info = auth.checkActionCode(code);
            if (!info) co_return info.error();
            co_return QCborValue(QCborMap{{u"operation"_s, info->operation}, {u"email"_s, info->email}});
        }
        if (action == u"confirmPasswordReset") {
            auto confirming = auth.confirmPasswordReset(code, args.value(u"password"_s).toString().left(4096));
            auto confirmed = co_await std::move(confirming);
            if (!confirmed) co_return confirmed.error();
            co_return QCborValue(true);
        }
        co_return fs::makeError(codes::kInvalidArgument, u"Unknown sign-in action"_s);
    }

    // Sign-in over the connection: the session the client keeps is its refresh token.
    QCoro::Task<Answer> authenticate(QString op, QCborMap args) {
        platform::AuthStore& auth = shared_.services.auth;
        const QPointer<DocumentSession> self(this);
        if (op == u"signOut") {
            (void)auth.dropRefreshToken(args.value(u"rt"_s).toString());
            co_return QCborValue(true);
        }
        QString uid;
        QString provider;
        platform::ValueMap sessionClaims;
        QString refreshToken;
        if (op == u"refresh") {
            refreshToken = args.value(u"rt"_s).toString();
            auto owner = auth.uidOfRefreshToken(refreshToken);
            if (!owner) co_return owner.error();
            auto claims = auth.sessionClaimsOfRefreshToken(refreshToken);
            if (!claims) co_return claims.error();
            uid = *owner;
            sessionClaims = std::move(*claims);
            // A label of the token only; the rules never read it.
            provider = args.value(u"provider"_s).toString();
            if (provider != u"password" && provider != u"custom" && provider != u"emailLink") provider = u"custom"_s;
        } else if (args.value(u"kind"_s).toString() == u"password") {
            auto verifying = auth.verifyPassword(args.value(u"email"_s).toString(), args.value(u"password"_s).toString());
            auto record = co_await std::move(verifying);
            if (!record) co_return record.error();
            uid = record->uid;
            provider = u"password"_s;
        } else if (args.value(u"kind"_s).toString() == u"create") {
            auto creating = auth.createUser(args.value(u"email"_s).toString(), args.value(u"password"_s).toString());
            auto record = co_await std::move(creating);
            if (!record) co_return record.error();
            uid = record->uid;
            provider = u"password"_s;
        } else if (args.value(u"kind"_s).toString() == u"emailLink") {
            const QString code = platform::AuthStore::actionCodeOfLink(args.value(u"link"_s).toString().left(4096));
            if (code.isEmpty())
                co_return platform::Error{u"invalid-action-code"_s, u"The link holds no sign-in code"_s};
            auto record = auth.useSignInCode(args.value(u"email"_s).toString(), code);
            if (!record) co_return record.error();
            uid = record->uid;
            provider = u"emailLink"_s;
        } else if (args.value(u"kind"_s).toString() == u"custom") {
            auto used = auth.useCustomToken(args.value(u"token"_s).toString());
            if (!used) co_return used.error();
            auto record = auth.ensureUser(used->first);
            if (!record) co_return record.error();
            uid = record->uid;
            sessionClaims = used->second;
            provider = u"custom"_s;
        } else {
            co_return fs::makeError(codes::kInvalidArgument, u"Unknown kind of sign-in"_s);
        }
        if (!self) co_return fs::makeError(codes::kUnavailable, u"The connection closed"_s);
        const auto record = auth.userByUid(uid);
        if (!record || record->disabled) co_return platform::Error{u"user-disabled"_s, u"The user account has been disabled."_s};
        if (refreshToken.isEmpty()) {
            auto issued = auth.issueRefreshToken(uid, sessionClaims);
            if (!issued) co_return issued.error();
            refreshToken = *issued;
        }
        auto minted = auth.mintIdToken(uid, provider, sessionClaims);
        if (!minted) co_return minted.error();
        QCborMap session{{u"uid"_s, uid},
                         {u"idToken"_s, minted->token},
                         {u"refreshToken"_s, refreshToken},
                         {u"provider"_s, provider},
                         {u"expiresAt"_s, minted->expirationTime.toSecsSinceEpoch()},
                         {u"emailVerified"_s, record->emailVerified}};
        if (record->email) session.insert(u"email"_s, *record->email);
        co_return QCborValue(session);
    }

    QWebSocket* socket_;
    Shared shared_;
    QString peer_;
    std::set<qint64> pending_;
    std::map<qint64, platform::Subscription> listeners_;
    struct Upload {
        QString uid;  // who started it: only they continue it
        QString bucket;
        QString path;
        std::optional<platform::UploadMetadata> metadata;
        qint64 total = 0;
        qint64 touched = 0;  // the last part's time (monotonic)
        std::unique_ptr<QTemporaryFile> file;
    };
    // Two at once: what one connection can make the server keep on disk is bounded.
    static constexpr size_t kUploadsPerConnection = 2;
    std::map<qint64, Upload> uploads_;
    qint64 nextUpload_ = 1;
    QTimer idle_;
    qint64 lastHeard_ = 0;
};

DocumentSocketServer::DocumentSocketServer(Services services, NetworkLimits limits, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      limits_(limits),
      keys_(std::make_shared<KeyReadLimiter>(services_.clock)),
      callers_(new ListeningCallers(services_.auth, this)),
      budgets_(std::make_unique<CallerBudgets>(services_.clock)),
      remembered_(std::make_shared<RememberedWrites>(services_.clock)),
      network_(new QNetworkAccessManager(this)) {
    // The host is on this computer's loopback: no proxy of the environment in between.
    network_->setProxy(QNetworkProxy::NoProxy);
    // Made here and never written anywhere: only this process can name a caller's address.
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
    forwardingKey_ = key.toHex();
}

DocumentSocketServer::~DocumentSocketServer() { close(); }

platform::Expected<quint16> DocumentSocketServer::listen(const QHostAddress& address, quint16 port,
                                                        const ServerCertificate& certificate) {
    close();
    server_ = new QWebSocketServer(u"kestrova"_s, QWebSocketServer::SecureMode, this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate.certificate);
    tls.setPrivateKey(certificate.key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients prove themselves by token
    server_->setSslConfiguration(tls);
    server_->setHandshakeTimeout(limits_.handshakeTimeout);
    server_->setMaxPendingConnections(limits_.maxConnections);
    // Programs send no Origin; a web page does, and has no business here.
    connect(server_, &QWebSocketServer::originAuthenticationRequired, this,
            [](QWebSocketCorsAuthenticator* check) { check->setAllowed(check->origin().isEmpty()); });
    connect(server_, &QWebSocketServer::newConnection, this, &DocumentSocketServer::accept);
    connect(server_, &QWebSocketServer::sslErrors, this, [](const QList<QSslError>&) {});
    if (!server_->listen(address, port))
        return platform::Error{u"unavailable"_s, u"Cannot listen on %1:%2: %3"_s.arg(address.toString()).arg(port).arg(server_->errorString())};
    fingerprint_ = certificate.fingerprint();
    return server_->serverPort();
}

void DocumentSocketServer::close() {
    const auto sessions = sessions_.keys();
    sessions_.clear();
    for (DocumentSession* session : sessions) {
        session->socket()->disconnect(this);
        delete session;
    }
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

QUrl DocumentSocketServer::url() const {
    if (!server_ || !server_->isListening()) return {};
    QUrl url;
    url.setScheme(u"wss"_s);
    url.setHost(server_->serverAddress().toString());
    url.setPort(server_->serverPort());
    return url;
}

void DocumentSocketServer::accept() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        const QString peer = socket->peerAddress().toString();
        int fromPeer = 0;
        for (const QString& address : std::as_const(sessions_)) fromPeer += address == peer ? 1 : 0;
        if (sessions_.size() >= limits_.maxConnections || fromPeer >= limits_.maxConnectionsPerPeer) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Too many connections"_s);
            socket->deleteLater();
            continue;
        }
        auto* session = new DocumentSession(
            socket, {services_, limits_, keys_, callers_, *budgets_, *network_, forwardingKey_, remembered_}, this);
        sessions_.insert(session, peer);
        connect(socket, &QWebSocket::disconnected, this, [this, session] { drop(session); });
    }
}

void DocumentSocketServer::drop(DocumentSession* session) {
    if (sessions_.remove(session)) session->deleteLater();
}

}  // namespace server
