#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/listener_registry.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/mutation.h"

#include <QSet>

#include <functional>
#include <memory>

namespace platform::firestore {

// The engine behind the client classes: storage, access checks, commits and the
// live listeners. References and snapshots share it, so it outlives the Firestore
// object that opened it; once closed every operation fails cleanly.
class FirestoreCore : public std::enable_shared_from_this<FirestoreCore> {
public:
    FirestoreCore(std::unique_ptr<LocalStore> store, const Clock& clock);
    ~FirestoreCore();

    void close();
    bool isClosed() const { return !store_; }

    Timestamp now() const { return Timestamp::fromMicrosecondsSinceEpoch(clock_.nowMicros()); }
    void setAccessPolicy(std::shared_ptr<const AccessPolicy> policy);

    // Reads, each checked by the access policy.
    Expected<DocumentPtr> getDocument(const QString& path);
    Expected<std::vector<DocumentPtr>> runQuery(const CoreQuery& query);

    // Applies the mutations as one all-or-nothing commit. `expectedVersions` (path →
    // the version read, 0 when the document was missing) makes the commit fail with
    // "aborted" when a document changed since it was read.
    Expected<void> commit(const std::vector<Mutation>& mutations, const QHash<QString, qint64>& expectedVersions = {});

    // Live listeners; the callbacks run on the event loop, never inside the caller.
    using QueryResult = std::function<void(const Expected<ViewSnapshot>&)>;
    using DocumentResult = std::function<void(const Expected<DocumentPtr>&, bool fromCache, bool hasPendingWrites)>;
    Subscription listenQuery(const CoreQuery& query, QueryResult callback);
    Subscription listenDocument(const QString& path, DocumentResult callback);

    bool isOffline() const { return offline_; }
    bool isPending(const QString& path) const { return pending_.contains(path); }
    void setNetworkEnabled(bool enabled);
    Expected<void> clearPersistence();

    // Deletes the documents whose top-level "ttl" timestamp has passed; the number deleted.
    Expected<int> deleteExpiredDocuments();

private:
    Error closedError() const;
    Error deniedError() const;
    bool allows(AccessRequest::Operation operation, const QString& path, const ValueMap* newData = nullptr,
                const ValueMap* oldData = nullptr) const;
    // The query's result again, for refreshing a live view, where a failed read can
    // only be logged.
    std::vector<DocumentPtr> refreshedResult(const CoreQuery& query);

    std::unique_ptr<LocalStore> store_;
    const Clock& clock_;
    std::shared_ptr<const AccessPolicy> policy_;
    ListenerRegistry listeners_;
    bool offline_ = false;
    QSet<QString> pending_;  // documents written while the network was off
};

}  // namespace platform::firestore
