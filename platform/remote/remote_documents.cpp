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
#include <QTimer>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

Error closedError() {
    return firestore::makeError(firestore::codes::kUnavailable, u"The connection to the server was closed"_s);
}

Error remoteNetworkDisabledError() {
    return firestore::makeError(firestore::codes::kUnavailable, u"The network is disabled"_s);
}

bool remoteSameDocument(const firestore::DocumentPtr& a, const firestore::DocumentPtr& b) {
    if (!a || !b) return !a && !b;
    return a->version == b->version && firestore::sameContent(*a, *b);
}

}  // namespace

struct RemoteDocuments::LiveView {
    bool isQuery = false;
    QString path;  // a document listener's
    firestore::CoreQuery query;
    QByteArray key;  // the query's wire form, as the cache keeps its answers
    std::vector<firestore::OrderBy> orders;
    firestore::FirestoreCore::QueryResult onQuery;
    firestore::FirestoreCore::DocumentResult onDocument;

    // The server's result as last heard (a document listener's: its document, or none).
    bool heard = false;
    std::vector<firestore::DocumentPtr> server;
    // What the listener was last shown, and whether that was the server's result as it came.
    bool shownAny = false;
    std::vector<firestore::DocumentPtr> shown;
    firestore::SnapshotMetadata shownMetadata;
    bool shownAsHeard = false;
    bool ended = false;

    firestore::DocumentPtr serverDocument() const { return server.empty() ? nullptr : server.front(); }

    // Shows `documents`, told as changes against what was shown, unless nothing changed.
    void showQuery(std::vector<firestore::DocumentPtr> documents, firestore::SnapshotMetadata metadata, bool asHeard) {
        auto changes = firestore::computeDocumentChanges(shown, documents, orders);
        if (shownAny && changes.empty() && metadata == shownMetadata) return;
        shownAny = true;
        shown = documents;
        shownMetadata = metadata;
        shownAsHeard = asHeard;
        onQuery(firestore::ViewSnapshot{std::move(documents), std::move(changes), metadata.fromCache,
                                        metadata.hasPendingWrites});
    }
    void showDocument(const firestore::DocumentPtr& document, firestore::SnapshotMetadata metadata) {
        if (shownAny && metadata == shownMetadata && remoteSameDocument(shown.empty() ? nullptr : shown.front(), document))
            return;
        shownAny = true;
        shown = document ? std::vector<firestore::DocumentPtr>{document} : std::vector<firestore::DocumentPtr>{};
        shownMetadata = metadata;
        onDocument(document, metadata.fromCache, metadata.hasPendingWrites);
    }
};

struct RemoteDocuments::Local {
    std::shared_ptr<ReadCache> cache;
    QPointer<PendingWrites> pending;
    const Clock* clock = nullptr;
    bool networkEnabled = true;
    std::vector<std::weak_ptr<LiveView>> views;
    bool refreshing = false;  // a refresh waits for the next turn
    bool rememberOnRefresh = false;  // the network was disabled since the last refresh

    const std::vector<firestore::Mutation>& kept() const {
        static const std::vector<firestore::Mutation> none;
        return pending ? pending->keptMutations() : none;
    }
    Timestamp now() const { return Timestamp::fromMicrosecondsSinceEpoch(clock->nowMicros()); }

    // The server's result with the kept writes over it (not from the cache).
    void showHeard(LiveView& view, firestore::SnapshotMetadata heardMetadata) const {
        const auto& writes = kept();
        if (view.isQuery) {
            if (writes.empty()) return view.showQuery(view.server, heardMetadata, true);
            auto read = cache->overlay(view.query, view.server, writes, now());
            heardMetadata.hasPendingWrites = heardMetadata.hasPendingWrites || read.metadata.hasPendingWrites;
            return view.showQuery(std::move(read.documents), heardMetadata, false);
        }
        bool changed = false;
        auto document = ReadCache::withPending(view.path, view.serverDocument(), writes, now(), &changed);
        heardMetadata.hasPendingWrites = heardMetadata.hasPendingWrites || changed;
        view.showDocument(document, heardMetadata);
    }

    // While the network is disabled: what was heard, or else last read here, with the kept
    // writes over it; nothing when neither is known.
    void showCached(LiveView& view) const {
        const auto& writes = kept();
        if (view.isQuery) {
            std::optional<firestore::QueryRead> read;
            if (view.heard)
                read = cache->overlay(view.query, view.server, writes, now());
            else
                read = cache->query(view.key, view.query, writes, now());
            if (!read) return;
            return view.showQuery(std::move(read->documents), {true, read->metadata.hasPendingWrites}, false);
        }
        std::optional<firestore::DocumentPtr> base;
        if (view.heard) base = view.serverDocument();
        else base = cache->remembered(view.path);
        bool changed = false;
        auto document = ReadCache::withPending(view.path, base.value_or(nullptr), writes, now(), &changed);
        if (!base && !changed) return;
        view.showDocument(document, {true, changed});
    }

    // What a listener heard, kept as a read's answer for the reads and listeners to come
    // while the network is disabled.
    void remember(const LiveView& view) const {
        if (!view.heard) return;
        if (view.isQuery)
            cache->rememberQuery(view.key, view.server);
        else
            cache->rememberDocument(view.path, view.serverDocument());
    }

    void follow(const std::shared_ptr<LiveView>& view) {
        // Those whose listeners ended go, so the list holds the live ones however many came and went.
        std::erase_if(views, [](const std::weak_ptr<LiveView>& weak) { return weak.expired(); });
        views.push_back(view);
    }

    // A refresh on the next turn, in `context`'s thread (nothing when it is gone).
    static void schedule(const std::shared_ptr<Local>& local, QObject* context);

    void refresh() {
        refreshing = false;
        const bool switchedOff = !networkEnabled && std::exchange(rememberOnRefresh, false);
        std::erase_if(views, [](const std::weak_ptr<LiveView>& view) { return view.expired(); });
        // Copied: a listener may start or stop others from its callback.
        const auto live = views;
        for (const auto& weak : live) {
            const auto view = weak.lock();
            if (!view || view->ended) continue;
            if (switchedOff) remember(*view);
            if (!networkEnabled)
                showCached(*view);
            else if (view->heard && (view->shownMetadata.fromCache || !view->shownAsHeard))
                showHeard(*view, {});
        }
    }
};

RemoteDocuments::RemoteDocuments(RemoteConnection& connection, PendingWrites* pending, const Clock* clock)
    : FirestoreClient(nullptr),
      connection_(&connection),
      pending_(pending),
      clock_(clock ? clock : &Clock::system()),
      cache_(std::make_shared<ReadCache>()),
      local_(std::make_shared<Local>()) {
    local_->cache = cache_;
    local_->pending = pending_;
    local_->clock = clock_;
    // The kept writes sent (or one refused): the listeners that showed them show the
    // server's result alone.
    if (pending_) {
        const auto settled = [weak = std::weak_ptr<Local>(local_), pending = pending_] {
            if (const auto local = weak.lock()) Local::schedule(local, pending.data());
        };
        QObject::connect(pending_, &PendingWrites::drained, pending_, settled);
        QObject::connect(pending_, &PendingWrites::refused, pending_, settled);
    }
}

void RemoteDocuments::refreshViews() { Local::schedule(local_, connection_.data()); }

void RemoteDocuments::Local::schedule(const std::shared_ptr<Local>& local, QObject* context) {
    if (local->refreshing || !context) return;
    local->refreshing = true;
    QTimer::singleShot(0, context, [weak = std::weak_ptr<Local>(local)] {
        if (const auto alive = weak.lock()) alive->refresh();
    });
}

std::unique_ptr<firestore::Firestore> RemoteDocuments::open(RemoteConnection& connection, PendingWrites* pending,
                                                            const Clock* clock) {
    return firestore::Firestore::overClient(std::make_shared<RemoteDocuments>(connection, pending, clock));
}

// Only a disabled network skips the server: one that was away is asked again each time,
// which is also what brings the connection back for a computer that only reads.
bool RemoteDocuments::offline() const { return !local_->networkEnabled; }

std::vector<firestore::Mutation> RemoteDocuments::keptWrites() const {
    return pending_ ? pending_->keptMutations() : std::vector<firestore::Mutation>();
}

Timestamp RemoteDocuments::now() const { return Timestamp::fromMicrosecondsSinceEpoch(clock_->nowMicros()); }

QCoro::Task<Expected<firestore::DocumentRead>> RemoteDocuments::getDocument(QString path) {
    if (!connection_) co_return closedError();
    const std::shared_ptr<ReadCache> cache = cache_;
    if (offline()) {
        if (auto cached = cache->document(path, keptWrites(), now())) co_return *cached;
        co_return remoteNetworkDisabledError();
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
        if (auto cached = cache->query(key, query, keptWrites(), now())) co_return *cached;
        co_return remoteNetworkDisabledError();
    }
    const QPointer<PendingWrites> pending = pending_;
    const Timestamp at = now();
    auto calling = connection_->call(u"query"_s, QCborMap{{u"q"_s, wire}});
    auto answer = co_await std::move(calling);
    const std::vector<firestore::Mutation> kept = pending ? pending->keptMutations() : std::vector<firestore::Mutation>();
    if (!answer) {
        if (answer.error().code == firestore::codes::kUnavailable)
            if (auto cached = cache->query(key, query, kept, at)) co_return *cached;
        co_return answer.error();
    }
    auto read = decodeQueryRead(*answer);
    if (!read) co_return read.error();
    cache->rememberQuery(key, read->documents);
    if (!kept.empty()) {
        auto shown = cache->overlay(query, read->documents, kept, at);
        read->documents = std::move(shown.documents);
        read->metadata.hasPendingWrites = read->metadata.hasPendingWrites || shown.metadata.hasPendingWrites;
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
    if (transaction && offline()) co_return remoteNetworkDisabledError();
    // Behind writes kept earlier, or while the server is known to be away: kept too.
    if (pending_ && !transaction && (offline() || !pending_->isEmpty() || connection_->isUnreachable())) {
        if (auto kept = pending_->add(writes); !kept) co_return kept.error();
        pending_->flush();
        // Shown by the listeners at once while they show what is kept here.
        if (offline()) refreshViews();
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
    const bool switched = local_->networkEnabled != enabled;
    local_->networkEnabled = enabled;
    if (!enabled) local_->rememberOnRefresh = true;
    if (pending_) pending_->setPaused(!enabled);
    if (switched) refreshViews();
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
    auto view = std::make_shared<LiveView>();
    view->path = path;
    view->onDocument = std::move(callback);
    local_->follow(view);
    if (offline()) refreshViews();
    auto inner = listening(u"listenDoc"_s, QCborMap{{u"p"_s, path}},
                           [view, weak = std::weak_ptr<Local>(local_)](const QCborMap& event) {
        if (view->ended) return;
        if (event.contains(u"e"_s)) {
            view->ended = true;
            return view->onDocument(decodeError(event.value(u"e"_s)), false, false);
        }
        const QCborMap snapshot = event.value(u"s"_s).toMap();
        auto document = decodeDocument(snapshot.value(u"doc"_s));
        if (!document) {
            view->ended = true;
            return view->onDocument(document.error(), false, false);
        }
        view->heard = true;
        view->server = *document ? std::vector<firestore::DocumentPtr>{*document} : std::vector<firestore::DocumentPtr>{};
        const auto local = weak.lock();
        if (!local) return;
        if (!local->networkEnabled) return local->showCached(*view);
        // A new connection's first snapshot is shown only when something changed meanwhile
        // (showDocument compares).
        local->showHeard(*view, {snapshot.value(u"fc"_s).toBool(false), snapshot.value(u"pw"_s).toBool(false)});
    });
    return Subscription([view, weak = std::weak_ptr<Local>(local_), inner = std::make_shared<Subscription>(std::move(inner))] {
        if (const auto local = weak.lock(); local && !view->ended) local->remember(*view);
        view->ended = true;
        inner->cancel();
    });
}

Subscription RemoteDocuments::startQueryListener(const firestore::CoreQuery& query, firestore::FirestoreCore::QueryResult callback) {
    const Expected<void> valid = query.buildError ? Expected<void>(*query.buildError) : query.validate();
    if (!valid) return firestore::postUnlessCancelled([callback, error = valid.error()] { callback(error); });
    auto view = std::make_shared<LiveView>();
    view->isQuery = true;
    view->query = query;
    const QCborValue wire = encodeQuery(query);
    view->key = wire.toCbor();
    view->orders = query.normalizedOrderBy();
    view->onQuery = std::move(callback);
    local_->follow(view);
    if (offline()) refreshViews();
    auto inner = listening(u"listenQuery"_s, QCborMap{{u"q"_s, wire}},
                           [view, weak = std::weak_ptr<Local>(local_)](const QCborMap& event) {
        if (view->ended) return;
        if (event.contains(u"e"_s)) {
            view->ended = true;
            return view->onQuery(decodeError(event.value(u"e"_s)));
        }
        // A new connection's first snapshot is the whole result.
        const bool resumed = event.value(u"resumed"_s).toBool(false) && view->heard;
        auto snapshot = applyViewChanges(event.value(u"s"_s), resumed ? std::vector<firestore::DocumentPtr>() : view->server);
        if (!snapshot) {
            view->ended = true;  // a result that no longer fits is not shown
            return view->onQuery(snapshot.error());
        }
        view->heard = true;
        view->server = snapshot->documents;
        const auto local = weak.lock();
        if (!local) return;
        if (!local->networkEnabled) return local->showCached(*view);
        const firestore::SnapshotMetadata metadata{snapshot->fromCache, snapshot->hasPendingWrites};
        // The server's changes as they came, when they apply to what was shown.
        if (!resumed && view->shownAsHeard && local->kept().empty()) {
            view->shown = view->server;
            view->shownMetadata = metadata;
            return view->onQuery(*snapshot);
        }
        // Else told against what was shown (once, and only when something changed).
        local->showHeard(*view, metadata);
    });
    return Subscription([view, weak = std::weak_ptr<Local>(local_), inner = std::make_shared<Subscription>(std::move(inner))] {
        if (const auto local = weak.lock(); local && !view->ended) local->remember(*view);
        view->ended = true;
        inner->cancel();
    });
}

}  // namespace platform::remote
