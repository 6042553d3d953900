/*
 * Answers reads, applies commits and feeds live listeners against one DocumentStore, asking an
 * AccessPolicy about reads and writes. A commit runs through commitOnce, which builds the
 * resulting documents in an overlay and hands them to the store; once that succeeds,
 * deliverCommitted passes the same overlay to the listener registry, which fills the caller's
 * Deliveries. Changes made by other processes join that path in applyOtherWrites. The offline_
 * flag and the pending_ set are shared by reads, commits and listeners and decide the metadata
 * they report. Nothing here locks, so calls have to stay on one thread.
 */
#include "platform/firestore/store_engine.h"

#include "platform/firestore/firestore_error.h"
#include "platform/firestore/value_codec.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStoreEngine, "kestrova.firestore")

namespace platform::firestore {

namespace {
Error deniedError() { return permissionDeniedError(); }

QString listPath(const CoreQuery& query) {
    return query.isCollectionGroup() ? u"**/"_s + query.collectionGroup : query.collectionPath;
}

CoreQuery withoutLimit(CoreQuery query) {
    query.limit.reset();
    return query;
}
}  // namespace

StoreEngine::StoreEngine(std::unique_ptr<DocumentStore> store)
    : store_(std::move(store)),
      lookup_([this](const QString& path) -> std::optional<ValueMap> {
          auto document = store_->get(path);
          // A failed read and a missing document look the same to a policy: both give no data.
          if (!document || !*document) return std::nullopt;
          return (*document)->data;
      }),
      count_([this](const CoreQuery& query) -> std::optional<qint64> {
          // Counts the matches regardless of the query's limit: with a limit of 10 and 25 matching
          // documents the answer is 25.
          auto found = store_->runQuery(withoutLimit(query));
          if (!found) return std::nullopt;
          return qint64(found->size());
      }) {}

bool StoreEngine::allowed(const AccessPolicy& policy, AccessRequest request) const {
    request.lookup = &lookup_;
    // commitOnce brings its own count, which includes the commit's writes, so a count already set
    // must stay.
    if (!request.count) request.count = &count_;
    return policy.allows(request);
}

StoreEngine::~StoreEngine() = default;

Expected<DocumentRead> StoreEngine::get(const QString& path, const AccessPolicy& policy) {
    auto document = store_->get(path);
    if (!document) return document.error();
    // The read comes first because the policy judges the document's data; for a missing document
    // it gets a null pointer.
    if (!allowed(policy,
                 AccessRequest{AccessRequest::Operation::Get, path, nullptr, *document ? &(*document)->data : nullptr}))
        return deniedError();
    return DocumentRead{*document, SnapshotMetadata{offline_, isPending(path)}};
}

Expected<std::vector<QString>> StoreEngine::collectionsUnder(const QString& documentPath, const AccessPolicy& policy) {
    auto found = store_->collectionsUnder(documentPath);
    if (!found) return found.error();
    std::vector<QString> listed;
    // A collection the policy refuses is left out of the list instead of failing the call.
    for (QString& path : *found)
        if (allowed(policy, AccessRequest{AccessRequest::Operation::List, path})) listed.push_back(std::move(path));
    return listed;
}

Expected<QueryRead> StoreEngine::runQuery(const CoreQuery& query, const AccessPolicy& policy) {
    // Judged by the list path and the query itself, before the store is read, so a refused query
    // costs no read.
    if (!allowed(policy, AccessRequest{AccessRequest::Operation::List, listPath(query), nullptr, nullptr, &query}))
        return deniedError();
    auto documents = store_->runQuery(query);
    if (!documents) return documents.error();
    bool pending = false;
    // One pending document is enough to mark the whole result as having pending writes.
    for (const auto& document : *documents) pending = pending || isPending(document->path);
    return QueryRead{std::move(*documents), SnapshotMetadata{offline_, pending}};
}

std::vector<DocumentPtr> StoreEngine::refreshedResult(const CoreQuery& query) {
    auto result = store_->runQuery(query);
    if (!result) {
        qCWarning(lcStoreEngine) << "Cannot refresh the result of a query:" << result.error().message;
        return {};
    }
    return std::move(*result);
}

Expected<void> StoreEngine::commit(const std::vector<Mutation>& mutations,
                                   const QHash<QString, qint64>& expectedVersions, Timestamp now,
                                   const AccessPolicy& policy, Deliveries& out) {
    // Documents as the commit leaves them, in the order they were first written.
    QHash<QString, DocumentPtr> overlay;
    std::vector<QString> order;
    // A store shared with other writers runs the commit again when one of them got in
    // between its reads and its writes: the checks and sentinels then see their write.
    for (int attempt = 1;; ++attempt) {
        // A failed attempt may have filled these partly; leftovers would be taken for this
        // attempt's own writes.
        overlay.clear();
        order.clear();
        auto done = store_->beginCommit();
        if (done) done = commitOnce(mutations, expectedVersions, now, policy, overlay, order);
        if (done) break;
        // The store is asked about the error before the attempt is abandoned, and not at all once
        // the attempts are used up: with a limit of 3, a failure of attempt 3 is final.
        const bool again = attempt < DocumentStore::kCommitAttempts && store_->retryCommit(done.error());
        store_->abandonCommit();
        if (!again) return done;
    }
    // Marked after the commit has succeeded, so a failed one leaves no pending paths, and before
    // the delivery, whose snapshots ask isPending about these same documents.
    if (offline_)
        for (const QString& path : order) pending_.insert(path);
    deliverCommitted(overlay, out);
    return {};
}

// Shared by local commits and by changes from other processes. The overlay holds the final state
// per path, so a document written twice in one commit reaches the registry as one change. Each
// listener's own policy judges the documents, in a request marked as a delivery.
void StoreEngine::deliverCommitted(const QHash<QString, DocumentPtr>& overlay, Deliveries& out) {
    listeners_.onCommit(
        overlay, [this](const CoreQuery& q) { return refreshedResult(q); },
        [this](const AccessPolicy& listener, const QString& path, const ValueMap* data) {
            AccessRequest request{AccessRequest::Operation::Get, path, nullptr, data};
            request.delivery = true;
            return allowed(listener, std::move(request));
        },
        offline_, [this](const QString& path) { return isPending(path); }, out);
}

Expected<void> StoreEngine::watchOtherWriters(std::function<void(Deliveries)> deliver) {
    return store_->watchOtherWriters([this, deliver = std::move(deliver)](const std::vector<QString>& paths) {
        Deliveries out;
        applyOtherWrites(paths, out);
        if (!out.empty()) deliver(std::move(out));
    });
}

void StoreEngine::applyOtherWrites(const std::vector<QString>& paths, Deliveries& out) {
    // Without listeners nobody would see the change, so the reads are spared.
    if (listeners_.isEmpty()) return;
    QHash<QString, DocumentPtr> changed;
    std::vector<Expected<DocumentPtr>> documents = store_->getMany(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        // documents[i] answers paths[i]. An unreadable document is left out, not entered as null:
        // null means deleted, and listeners would be told that it is gone.
        if (!documents[i]) {
            qCWarning(lcStoreEngine) << "Cannot read a document another server changed:"
                                     << documents[i].error().message;
            continue;
        }
        changed.insert(paths[i], *documents[i]);
    }
    if (!changed.isEmpty()) deliverCommitted(changed, out);
}

// Checks the versions read earlier, then applies the mutations one after another in memory,
// judging each against the policy, and gives the store the final documents in a single call. An
// early return leaves the overlay half filled; the caller clears it or drops it.
Expected<void> StoreEngine::commitOnce(const std::vector<Mutation>& mutations,
                                       const QHash<QString, qint64>& expectedVersions, Timestamp now,
                                       const AccessPolicy& policy, QHash<QString, DocumentPtr>& overlay,
                                       std::vector<QString>& order) {
    // Looks in the overlay first, so a mutation builds on earlier ones in the same commit, such as
    // an update after a create. A null found there means deleted by this commit and must not fall
    // through to the store, which still has the old document.
    auto current = [&](const QString& path) -> Expected<DocumentPtr> {
        if (auto it = overlay.constFind(path); it != overlay.constEnd()) return it.value();
        return store_->get(path);
    };

    for (auto it = expectedVersions.begin(); it != expectedVersions.end(); ++it) {
        auto stored = store_->get(it.key());
        if (!stored) return stored.error();
        // A missing document counts as version 0. One read at version 5 and deleted since gives 0,
        // which differs from 5, so the commit aborts; one read as missing and created since fails
        // the same way.
        const qint64 version = *stored ? (*stored)->version : 0;
        if (version != it.value())
            return makeError(codes::kAborted, u"The document %1 changed while the transaction ran."_s.arg(it.key()));
    }

    // Reads through the overlay as it stands when called, while lookup_ goes to the store, so a
    // policy can ask for either state.
    const DocumentLookup after = [&current](const QString& path) -> std::optional<ValueMap> {
        auto document = current(path);
        if (!document || !*document) return std::nullopt;
        return (*document)->data;
    };
    // The stored result with this commit's writes so far laid over it.
    const DocumentCount countAfter = [this, &overlay](const CoreQuery& query) -> std::optional<qint64> {
        const CoreQuery unlimited = withoutLimit(query);
        auto found = store_->runQuery(unlimited);
        if (!found) return std::nullopt;
        qint64 count = 0;
        // Documents this commit has touched are left out here and counted below if they still
        // exist and match. With 5 stored matches, of which one is deleted, and a new matching one
        // created, this gives 4 and the loop below adds 1.
        for (const DocumentPtr& document : *found) count += overlay.contains(document->path) ? 0 : 1;
        const auto orders = unlimited.normalizedOrderBy();
        for (auto it = overlay.constBegin(); it != overlay.constEnd(); ++it)
            if (it.value() && unlimited.containsPath(it.key()) && unlimited.matches(*it.value(), orders)) ++count;
        return count;
    };
    // One version is shared by every document this commit writes.
    const auto stamped = store_->commitVersion();
    if (!stamped) return stamped.error();
    const qint64 version = *stamped;
    for (const Mutation& mutation : mutations) {
        auto existing = current(mutation.path);
        if (!existing) return existing.error();
        // Points into the document that `existing` holds, which keeps it alive even after the
        // overlay entry is replaced.
        const ValueMap* oldData = *existing ? &(*existing)->data : nullptr;
        using Op = AccessRequest::Operation;
        // An update of a missing document is judged before it fails, or "not-found" would
        // tell a caller the checks refuse which documents exist.
        if (mutation.kind == Mutation::Kind::Update && !oldData &&
            !allowed(policy, AccessRequest{Op::Update, mutation.path, nullptr, nullptr}))
            return deniedError();
        auto next = applyMutation(mutation, oldData, now);
        if (!next) return next.error();
        // Refused here, or the commit would succeed and the document read back as damaged.
        if (*next)
            if (auto storable = checkStorable(**next); !storable) return storable.error();
        // Chosen by the outcome, not by the mutation's kind: a set over a missing document is a
        // create, over an existing one an update. No resulting data means a delete, even if there
        // was nothing to delete.
        const Op operation = !*next ? Op::Delete : (oldData ? Op::Update : Op::Create);
        AccessRequest request{operation, mutation.path, *next ? &**next : nullptr, oldData};
        request.lookupAfter = &after;
        request.count = &countAfter;
        // The request points into *next, so the verdict has to come before the data is moved into
        // the document below.
        if (!allowed(policy, std::move(request))) return deniedError();
        DocumentPtr document;
        if (*next) document = std::make_shared<Document>(Document{mutation.path, std::move(**next), version});
        // Must precede the insert, after which the path would always be found. A path written
        // again keeps its first place in the order.
        if (!overlay.contains(mutation.path)) order.push_back(mutation.path);
        overlay.insert(mutation.path, std::move(document));
    }

    std::vector<DocumentStore::Write> writes;
    writes.reserve(order.size());
    // One write per path with its last state: a set followed by a delete of the same document
    // becomes a single write with a null document.
    for (const QString& path : order) writes.push_back({path, overlay.value(path)});
    return store_->commit(writes);
}

void StoreEngine::listenQuery(quint64 id, const CoreQuery& query, std::shared_ptr<const AccessPolicy> policy,
                              Deliveries& out) {
    // A listener whose first read fails hears why, as a one-time read would, instead of
    // starting from an empty result.
    auto fail = [&](Error error) { out.push_back({id, std::move(error), {}}); };
    if (!allowed(*policy, AccessRequest{AccessRequest::Operation::List, listPath(query), nullptr, nullptr, &query}))
        return fail(deniedError());
    auto result = store_->runQuery(query);
    if (!result) return fail(result.error());
    auto view = std::make_unique<View>(query);
    // The first result is laid into the view before the registry takes ownership of it.
    auto initial = view->initialize(*result);
    listeners_.addQuery(
        id, std::move(view), std::move(initial), std::move(policy), offline_,
        [this](const QString& path) { return isPending(path); }, out);
}

void StoreEngine::listenDocument(quint64 id, const QString& path, std::shared_ptr<const AccessPolicy> policy,
                                 Deliveries& out) {
    auto fail = [&](Error error) { out.push_back({id, std::move(error), {}}); };
    auto current = store_->get(path);
    if (!current) return fail(current.error());
    // As in get(), the document is read first because its data is part of what the policy judges.
    if (!allowed(*policy,
                 AccessRequest{AccessRequest::Operation::Get, path, nullptr, *current ? &(*current)->data : nullptr}))
        return fail(deniedError());
    listeners_.addDocument(
        id, path, *current, std::move(policy), offline_, [this](const QString& p) { return isPending(p); }, out);
}

// Turning the network off stops no read or commit here. It changes the metadata reported and makes
// commit() remember the paths it writes.
void StoreEngine::setNetworkEnabled(bool enabled) {
    offline_ = !enabled;
    // Back online, the local writes count as acknowledged: this store is their home.
    if (enabled) pending_.clear();
}

Expected<void> StoreEngine::clearPersistence() {
    // Listeners keep their own views; each client refuses while its own are active.
    // This file is the authoritative copy of every document (there is no server to
    // fetch them from again), so clearing drops only what is held in memory.
    store_->dropCaches();
    // Snapshots made after this no longer report the earlier offline writes as pending, even while
    // still offline.
    pending_.clear();
    return {};
}

void StoreEngine::indexStep(const std::function<bool()>& yield) {
    if (indexWorkFailed_) return;
    if (auto more = store_->indexStep(LocalStore::kIndexStep, yield); !more) {
        // Also makes hasIndexWork() answer false, so a failing step is not tried over and over.
        indexWorkFailed_ = true;
        qCWarning(lcStoreEngine) << "Building the indexes stopped:" << more.error().message;
    }
}

Expected<int> StoreEngine::deleteExpired(Timestamp now, Deliveries& out) {
    // The bound is in whole seconds, so it reaches one past the current second and the exact
    // comparison below decides: with now at 100.5 s, a ttl of 100.2 s is deleted and one of 100.7
    // s stays.
    auto candidates = store_->expiredPaths(now.seconds + 1);
    if (!candidates) return candidates.error();
    std::vector<Mutation> deletions;
    for (const QString& path : *candidates) {
        auto document = store_->get(path);
        // An unreadable or vanished candidate is skipped and does not stop the others from being
        // deleted.
        if (!document || !*document) continue;
        const Value* ttl = (*document)->data.find(u"ttl");
        if (ttl && ttl->isTimestamp() && *ttl->asTimestamp() <= now)
            deletions.push_back(Mutation{Mutation::Kind::Delete, path, {}, {}, {}});
    }
    const AllowAllPolicy housekeeping;
    // Each chunk is a commit of its own: 1,200 deletions go as 500, 500 and 200. If a later chunk
    // fails, the earlier ones stay deleted and their snapshots are already in `out`.
    for (size_t i = 0; i < deletions.size(); i += 500) {
        std::vector<Mutation> chunk(deletions.begin() + std::ptrdiff_t(i),
                                    deletions.begin() + std::ptrdiff_t(std::min(deletions.size(), i + 500)));
        if (auto done = commit(chunk, {}, now, housekeeping, out); !done) return done.error();
    }
    return int(deletions.size());
}

}  // namespace platform::firestore
