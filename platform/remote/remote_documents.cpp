#include "platform/remote/remote_documents.h"

#include "platform/firestore/firestore.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/listener_callbacks.h"
#include "platform/firestore/view.h"
#include "platform/core/clock.h"
#include "platform/remote/pending_writes.h"
#include "platform/remote/read_cache.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/wire_codec.h"

#include <QCborArray>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

Error closedError() {
    return firestore::makeError(firestore::codes::kUnavailable, u"The connection to the server was closed"_s);
}

Error remoteNetworkDisabledError() {
    return firestore::makeError(firestore::codes::kUnavailable, u"The network is disabled"_s);
}

}  // namespace

RemoteDocuments::RemoteDocuments(RemoteConnection& connection, PendingWrites* pending, const Clock* clock)
    : FirestoreClient(nullptr),
      connection_(&connection),
      pending_(pending),
      clock_(clock ? clock : &Clock::system()),
      cache_(std::make_shared<ReadCache>()) {}

std::unique_ptr<firestore::Firestore> RemoteDocuments::open(RemoteConnection& connection, PendingWrites* pending,
                                                            const Clock* clock) {
    return firestore::Firestore::overClient(std::make_shared<RemoteDocuments>(connection, pending, clock));
}

// Only a disabled network skips the server: one that was away is asked again each time,
// which is also what brings the connection back for a computer that only reads.
bool RemoteDocuments::offline() const { return !networkEnabled_; }

std::vector<firestore::Mutation> RemoteDocuments::keptWrites() const {
    return pending_ ? pending_->keptMutations() : std::vector<firestore::Mutation>();
}

Timestamp RemoteDocuments::now() const { return Timestamp::fromMicrosecondsSinceEpoch(clock_->nowMicros()); }

QCoro::Task<Expected<firestore::DocumentRead>> RemoteDocuments::getDocument(QString path) {
    if (!connection_) co_return closedError();
    const std::shared_ptr<ReadCache> cache = cache_;
    if (offline()) {
        if (auto cached = cache->document(path, keptWrites(), now())) co_return *cached;
        if (!networkEnabled_) co_return remoteNetworkDisabledError();
    }
    const QPointer<PendingWrites> pending = pending_;
    // The time server timestamps of kept writes show: the read's (the clock may be gone
    // by the answer).
    const Timestamp at = now();
    auto calling = connection_->call(u"get"_s, QCborMap{{u"p"_s, path}});
    auto answer = co_await std::move(calling);
    const std::vector<firestore::Mutation> kept = pending ? pending->keptMutations() : std::vector<firestore::Mutation>();
    if (!answer) {
        if (answer.error().code == firestore::codes::kUnavailable)
            if (auto cached = cache->document(path, kept, at)) co_return *cached;
        co_return answer.error();
    }
    auto read = decodeDocumentRead(*answer);
    if (!read) co_return read.error();
    cache->rememberDocument(path, read->document);
    // What this computer keeps for the server is part of what it reads.
    bool changed = false;
    read->document = ReadCache::withPending(path, read->document, kept, at, &changed);
    read->metadata.hasPendingWrites = read->metadata.hasPendingWrites || changed;
    co_return read;
}

QCoro::Task<Expected<firestore::QueryRead>> RemoteDocuments::runQuery(firestore::CoreQuery query) {
    if (query.buildError) co_return *query.buildError;
    if (auto valid = query.validate(); !valid) co_return valid.error();
    if (!connection_) co_return closedError();
    const std::shared_ptr<ReadCache> cache = cache_;
    const QCborValue wire = encodeQuery(query);
    const QByteArray key = wire.toCbor();
    if (offline()) {
        if (auto cached = cache->query(key, keptWrites(), now())) co_return *cached;
        if (!networkEnabled_) co_return remoteNetworkDisabledError();
    }
    const QPointer<PendingWrites> pending = pending_;
    const Timestamp at = now();
    auto calling = connection_->call(u"query"_s, QCborMap{{u"q"_s, wire}});
    auto answer = co_await std::move(calling);
    const std::vector<firestore::Mutation> kept = pending ? pending->keptMutations() : std::vector<firestore::Mutation>();
    if (!answer) {
        if (answer.error().code == firestore::codes::kUnavailable)
            if (auto cached = cache->query(key, kept, at)) co_return *cached;
        co_return answer.error();
    }
    auto read = decodeQueryRead(*answer);
    if (!read) co_return read.error();
    cache->rememberQuery(key, read->documents);
    if (!kept.empty()) {
        std::vector<firestore::DocumentPtr> shown;
        for (const auto& document : read->documents) {
            bool changed = false;
            auto current = ReadCache::withPending(document->path, document, kept, at, &changed);
            read->metadata.hasPendingWrites = read->metadata.hasPendingWrites || changed;
            if (current) shown.push_back(std::move(current));
        }
        read->documents = std::move(shown);
    }
    co_return read;
}

QCoro::Task<Expected<void>> RemoteDocuments::commit(std::vector<firestore::Mutation> mutations,
                                                    QHash<QString, qint64> expectedVersions) {
    if (!connection_) co_return closedError();
    QCborArray writes;
    for (const auto& mutation : mutations) writes.append(encodeMutation(mutation));
    QCborMap versions;
    for (auto it = expectedVersions.cbegin(); it != expectedVersions.cend(); ++it) versions.insert(it.key(), it.value());
    const bool transaction = !versions.isEmpty();
    if (transaction && !networkEnabled_) co_return remoteNetworkDisabledError();
    // Behind writes kept earlier, or while the server is known to be away: kept too.
    if (pending_ && !transaction && (!networkEnabled_ || !pending_->isEmpty() || connection_->isUnreachable())) {
        if (auto kept = pending_->add(writes); !kept) co_return kept.error();
        pending_->flush();
        co_return Expected<void>();
    }
    const QPointer<PendingWrites> pending = pending_;
    QCborMap args{{u"w"_s, writes}, {u"v"_s, versions}};
    // A write sent again after its answer was lost names the same id, which the server
    // remembers: it lands once (an increment is not counted twice).
    const QString writeId = transaction ? QString() : PendingWrites::newWriteId();
    if (!writeId.isEmpty()) args.insert(u"wid"_s, writeId);
    auto calling = connection_->call(u"commit"_s, std::move(args));
    auto answer = co_await std::move(calling);
    if (!answer) {
        // Lost on the way (the server went away): kept and sent again once it is back.
        if (!transaction && pending && answer.error().code == firestore::codes::kUnavailable) {
            if (auto kept = pending->add(writes, writeId); !kept) co_return kept.error();
            pending->flush();
            co_return Expected<void>();
        }
        co_return answer.error();
    }
    co_return Expected<void>();
}

QCoro::Task<Expected<void>> RemoteDocuments::setNetworkEnabled(bool enabled) {
    networkEnabled_ = enabled;
    if (pending_) pending_->setPaused(!enabled);
    co_return Expected<void>();
}

Subscription RemoteDocuments::listening(const QString& op, const QCborMap& args, std::function<void(const QCborMap&)> onEvent) {
    if (!connection_) return firestore::postUnlessCancelled([onEvent] { onEvent(QCborMap{{u"e"_s, encodeError(closedError())}}); });
    const quint64 id = connection_->listen(op, args, std::move(onEvent));
    return Subscription([connection = connection_, id] {
        if (connection) connection->unlisten(id);
    });
}

Subscription RemoteDocuments::startDocumentListener(const QString& path, firestore::FirestoreCore::DocumentResult callback) {
    // What was last heard, so a new connection's first snapshot is told only when the
    // document changed meanwhile.
    struct Heard {
        bool any = false;
        qint64 version = -1;  // -1: missing
    };
    auto heard = std::make_shared<Heard>();
    return listening(u"listenDoc"_s, QCborMap{{u"p"_s, path}}, [callback = std::move(callback), heard](const QCborMap& event) {
        if (event.contains(u"e"_s)) return callback(decodeError(event.value(u"e"_s)), false, false);
        const QCborMap snapshot = event.value(u"s"_s).toMap();
        auto document = decodeDocument(snapshot.value(u"doc"_s));
        if (!document) return callback(document.error(), false, false);
        const qint64 version = *document ? (*document)->version : -1;
        if (event.value(u"resumed"_s).toBool(false) && heard->any && heard->version == version) return;
        *heard = Heard{true, version};
        callback(*document, snapshot.value(u"fc"_s).toBool(false), snapshot.value(u"pw"_s).toBool(false));
    });
}

Subscription RemoteDocuments::startQueryListener(const firestore::CoreQuery& query, firestore::FirestoreCore::QueryResult callback) {
    const Expected<void> valid = query.buildError ? Expected<void>(*query.buildError) : query.validate();
    if (!valid) return firestore::postUnlessCancelled([callback, error = valid.error()] { callback(error); });
    // The result so far, which each snapshot's changes apply to.
    auto documents = std::make_shared<std::vector<firestore::DocumentPtr>>();
    auto broken = std::make_shared<bool>(false);
    auto heard = std::make_shared<bool>(false);
    return listening(u"listenQuery"_s, QCborMap{{u"q"_s, encodeQuery(query)}},
                     [callback = std::move(callback), documents, broken, heard,
                      orders = query.normalizedOrderBy()](const QCborMap& event) {
                         if (*broken) return;
                         if (event.contains(u"e"_s)) return callback(decodeError(event.value(u"e"_s)));
                         const bool resumed = event.value(u"resumed"_s).toBool(false) && *heard;
                         // A new connection's first snapshot is the whole result: what
                         // changed is told against the result heard before, once.
                         auto snapshot = applyViewChanges(event.value(u"s"_s), resumed ? std::vector<firestore::DocumentPtr>() : *documents);
                         if (!snapshot) {
                             *broken = true;  // a result that no longer fits is not shown
                             return callback(snapshot.error());
                         }
                         if (resumed) {
                             snapshot->changes = firestore::computeDocumentChanges(*documents, snapshot->documents, orders);
                             if (snapshot->changes.empty()) {
                                 *documents = snapshot->documents;
                                 return;
                             }
                         }
                         *heard = true;
                         *documents = snapshot->documents;
                         callback(*snapshot);
                     });
}

}  // namespace platform::remote
