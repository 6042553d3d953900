#include "platform/remote/remote_documents.h"

#include "platform/firestore/firestore.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/listener_callbacks.h"
#include "platform/firestore/view.h"
#include "platform/remote/pending_writes.h"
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

RemoteDocuments::RemoteDocuments(RemoteConnection& connection, PendingWrites* pending)
    : FirestoreClient(nullptr), connection_(&connection), pending_(pending) {}

std::unique_ptr<firestore::Firestore> RemoteDocuments::open(RemoteConnection& connection, PendingWrites* pending) {
    return firestore::Firestore::overClient(std::make_shared<RemoteDocuments>(connection, pending));
}

QCoro::Task<Expected<firestore::DocumentRead>> RemoteDocuments::getDocument(QString path) {
    if (!connection_) co_return closedError();
    if (!networkEnabled_) co_return remoteNetworkDisabledError();
    auto calling = connection_->call(u"get"_s, QCborMap{{u"p"_s, path}});
    auto answer = co_await std::move(calling);
    if (!answer) co_return answer.error();
    co_return decodeDocumentRead(*answer);
}

QCoro::Task<Expected<firestore::QueryRead>> RemoteDocuments::runQuery(firestore::CoreQuery query) {
    if (query.buildError) co_return *query.buildError;
    if (auto valid = query.validate(); !valid) co_return valid.error();
    if (!connection_) co_return closedError();
    if (!networkEnabled_) co_return remoteNetworkDisabledError();
    auto calling = connection_->call(u"query"_s, QCborMap{{u"q"_s, encodeQuery(query)}});
    auto answer = co_await std::move(calling);
    if (!answer) co_return answer.error();
    co_return decodeQueryRead(*answer);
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
    auto calling = connection_->call(u"commit"_s, QCborMap{{u"w"_s, writes}, {u"v"_s, versions}});
    auto answer = co_await std::move(calling);
    if (!answer) {
        // Lost on the way (the server went away): kept and sent again once it is back.
        if (!transaction && pending && answer.error().code == firestore::codes::kUnavailable) {
            if (auto kept = pending->add(writes); !kept) co_return kept.error();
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
