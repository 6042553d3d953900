#include "platform/firestore/firestore_core.h"

#include "platform/firestore/firestore_error.h"
#include "platform/firestore/resource_path.h"
#include "platform/firestore/value_codec.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFirestore, "kestrova.firestore")

namespace platform::firestore {

FirestoreCore::FirestoreCore(std::unique_ptr<LocalStore> store, const Clock& clock)
    : store_(std::move(store)), clock_(clock), policy_(std::make_shared<AllowAllPolicy>()) {}

FirestoreCore::~FirestoreCore() = default;

void FirestoreCore::close() {
    // A caller waiting on a listener hears that it ended instead of waiting forever.
    listeners_.closeAll(closedError());
    store_.reset();
}

void FirestoreCore::setAccessPolicy(std::shared_ptr<const AccessPolicy> policy) {
    policy_ = policy ? std::move(policy) : std::make_shared<AllowAllPolicy>();
}

Error FirestoreCore::closedError() const {
    return makeError(codes::kFailedPrecondition, u"The client has already been terminated."_s);
}

Error FirestoreCore::deniedError() const {
    return makeError(codes::kPermissionDenied, u"The caller does not have permission to execute the specified operation."_s);
}

bool FirestoreCore::allows(AccessRequest::Operation operation, const QString& path, const ValueMap* newData,
                           const ValueMap* oldData) const {
    return policy_->allows(AccessRequest{operation, path, newData, oldData});
}

Expected<DocumentPtr> FirestoreCore::getDocument(const QString& path) {
    if (!store_) return closedError();
    auto stored = store_->get(path);
    if (!stored) return stored;
    if (!allows(AccessRequest::Operation::Get, path, nullptr, *stored ? &(*stored)->data : nullptr))
        return deniedError();
    return stored;
}

std::vector<DocumentPtr> FirestoreCore::refreshedResult(const CoreQuery& query) {
    if (!store_) return {};
    auto result = store_->runQuery(query);
    if (!result) {
        qCWarning(lcFirestore) << "Cannot refresh the result of a query:" << result.error().message;
        return {};
    }
    return std::move(*result);
}

Expected<std::vector<DocumentPtr>> FirestoreCore::runQuery(const CoreQuery& query) {
    if (!store_) return closedError();
    if (auto valid = query.validate(); !valid) return valid.error();
    const QString listPath = query.isCollectionGroup() ? u"**/"_s + query.collectionGroup : query.collectionPath;
    if (!policy_->allows(AccessRequest{AccessRequest::Operation::List, listPath, nullptr, nullptr, &query}))
        return deniedError();
    return store_->runQuery(query);
}

Expected<void> FirestoreCore::commit(const std::vector<Mutation>& mutations, const QHash<QString, qint64>& expectedVersions) {
    if (!store_) return closedError();
    const Timestamp now = this->now();

    // Documents as the commit leaves them, in the order they were first written.
    QHash<QString, DocumentPtr> overlay;
    std::vector<QString> order;
    auto current = [&](const QString& path) -> Expected<DocumentPtr> {
        if (auto it = overlay.constFind(path); it != overlay.constEnd()) return it.value();
        return store_->get(path);
    };

    for (auto it = expectedVersions.begin(); it != expectedVersions.end(); ++it) {
        auto stored = store_->get(it.key());
        if (!stored) return stored.error();
        const qint64 version = *stored ? (*stored)->version : 0;
        if (version != it.value())
            return makeError(codes::kAborted, u"The document %1 changed while the transaction ran."_s.arg(it.key()));
    }

    const qint64 version = store_->nextVersion();
    for (const Mutation& mutation : mutations) {
        auto existing = current(mutation.path);
        if (!existing) return existing.error();
        const ValueMap* oldData = *existing ? &(*existing)->data : nullptr;
        auto next = applyMutation(mutation, oldData, now);
        if (!next) return next.error();
        // Refused here, or the commit would succeed and the document read back as damaged.
        if (*next)
            if (auto storable = checkStorable(**next); !storable) return storable.error();
        using Op = AccessRequest::Operation;
        const Op operation = !*next ? Op::Delete : (oldData ? Op::Update : Op::Create);
        if (!allows(operation, mutation.path, *next ? &**next : nullptr, oldData)) return deniedError();
        DocumentPtr document;
        if (*next) document = std::make_shared<Document>(Document{mutation.path, std::move(**next), version});
        if (!overlay.contains(mutation.path)) order.push_back(mutation.path);
        overlay.insert(mutation.path, std::move(document));
    }

    std::vector<LocalStore::Write> writes;
    writes.reserve(order.size());
    for (const QString& path : order) writes.push_back({path, overlay.value(path)});
    if (auto done = store_->commit(writes); !done) return done;

    if (offline_)
        for (const QString& path : order) pending_.insert(path);
    listeners_.onCommit(
        overlay, [this](const CoreQuery& q) { return refreshedResult(q); }, offline_,
        [this](const QString& path) { return isPending(path); });
    return {};
}

Subscription FirestoreCore::listenQuery(const CoreQuery& query, QueryResult callback) {
    auto fail = [&](Error error) { return postUnlessCancelled([callback, error = std::move(error)] { callback(error); }); };
    if (!store_) return fail(closedError());
    if (auto valid = query.validate(); !valid) return fail(valid.error());
    const QString listPath = query.isCollectionGroup() ? u"**/"_s + query.collectionGroup : query.collectionPath;
    if (!policy_->allows(AccessRequest{AccessRequest::Operation::List, listPath, nullptr, nullptr, &query}))
        return fail(deniedError());

    // A listener whose first read fails hears why, as a one-time read would, instead of
    // starting from an empty result.
    auto result = store_->runQuery(query);
    if (!result) return fail(result.error());
    auto view = std::make_unique<View>(query);
    auto initial = view->initialize(*result);
    auto handle = std::make_shared<int>();
    const quint64 id = listeners_.addQuery(
        std::move(view), std::move(initial), std::move(callback), offline_,
        [this](const QString& path) { return isPending(path); }, handle);
    return Subscription([weak = weak_from_this(), id, handle] {
        if (auto core = weak.lock()) core->listeners_.remove(id);
    });
}

Subscription FirestoreCore::listenDocument(const QString& path, DocumentResult callback) {
    auto fail = [&](Error error) {
        return postUnlessCancelled([callback, error = std::move(error)] { callback(error, false, false); });
    };
    if (!store_) return fail(closedError());
    auto current = store_->get(path);
    if (!current) return fail(current.error());
    if (!allows(AccessRequest::Operation::Get, path, nullptr, *current ? &(*current)->data : nullptr))
        return fail(deniedError());
    auto handle = std::make_shared<int>();
    const quint64 id = listeners_.addDocument(
        path, *current, std::move(callback), offline_, [this](const QString& p) { return isPending(p); }, handle);
    return Subscription([weak = weak_from_this(), id, handle] {
        if (auto core = weak.lock()) core->listeners_.remove(id);
    });
}

void FirestoreCore::setNetworkEnabled(bool enabled) {
    offline_ = !enabled;
    // Back online, the local writes count as acknowledged: this store is their home.
    if (enabled) pending_.clear();
}

Expected<void> FirestoreCore::clearPersistence() {
    if (!store_) return closedError();
    if (!listeners_.isEmpty())
        return makeError(codes::kFailedPrecondition,
                         u"Persistence can only be cleared while no listener is active."_s);
    // This file is the authoritative copy of every document (there is no server to
    // fetch them from again), so clearing drops only what is held in memory.
    store_->dropCaches();
    pending_.clear();
    return {};
}

Expected<int> FirestoreCore::deleteExpiredDocuments() {
    if (!store_) return closedError();
    const Timestamp now = this->now();
    auto candidates = store_->expiredPaths(now.seconds + 1);
    if (!candidates) return candidates.error();
    std::vector<Mutation> deletions;
    for (const QString& path : *candidates) {
        auto document = store_->get(path);
        if (!document || !*document) continue;
        const Value* ttl = (*document)->data.find(u"ttl");
        if (ttl && ttl->isTimestamp() && *ttl->asTimestamp() <= now)
            deletions.push_back(Mutation{Mutation::Kind::Delete, path, {}, {}, {}});
    }
    // Expiry is the back end's own housekeeping, so it bypasses the access checks.
    const auto policy = std::exchange(policy_, std::make_shared<AllowAllPolicy>());
    Expected<void> done;
    for (size_t i = 0; i < deletions.size() && done; i += 500) {
        std::vector<Mutation> chunk(deletions.begin() + std::ptrdiff_t(i),
                                    deletions.begin() + std::ptrdiff_t(std::min(deletions.size(), i + 500)));
        done = commit(chunk);
    }
    policy_ = policy;
    if (!done) return done.error();
    return int(deletions.size());
}

}  // namespace platform::firestore
