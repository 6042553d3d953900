#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/document_store.h"
#include "platform/firestore/listener_registry.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/snapshots.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace platform::firestore {

// A one-time read as the store answers it.
struct DocumentRead {
    DocumentPtr document;  // null when the document does not exist
    SnapshotMetadata metadata;
};
struct QueryRead {
    std::vector<DocumentPtr> documents;
    SnapshotMetadata metadata;
};

// The store's work, done on its worker thread only: the file, access checks, commits
// and the listeners' views. Every call is synchronous; the snapshots a call makes for
// live listeners go into `out`, in the order they are to be delivered.
class StoreEngine {
public:
    explicit StoreEngine(std::unique_ptr<DocumentStore> store);
    ~StoreEngine();

    Expected<DocumentRead> get(const QString& path, const AccessPolicy& policy);
    // The query must be valid.
    Expected<QueryRead> runQuery(const CoreQuery& query, const AccessPolicy& policy);
    // The collections below a document that `policy` lets the caller list.
    Expected<std::vector<QString>> collectionsUnder(const QString& documentPath, const AccessPolicy& policy);

    // Applies the mutations as one all-or-nothing commit stamped `now`.
    // `expectedVersions` (path → the version read, 0 when the document was missing)
    // makes the commit fail with "aborted" when a document changed since it was read.
    Expected<void> commit(const std::vector<Mutation>& mutations, const QHash<QString, qint64>& expectedVersions,
                          Timestamp now, const AccessPolicy& policy, Deliveries& out);

    // Starts a listener: its first snapshot, or the error that ends it, goes into `out`.
    // `policy` judges its first read and the documents of every later snapshot. The
    // query must be valid.
    void listenQuery(quint64 id, const CoreQuery& query, std::shared_ptr<const AccessPolicy> policy, Deliveries& out);
    void listenDocument(quint64 id, const QString& path, std::shared_ptr<const AccessPolicy> policy, Deliveries& out);
    void stopListening(quint64 id) { listeners_.remove(id); }

    void setNetworkEnabled(bool enabled);
    Expected<void> clearPersistence();
    // Deletes the documents whose top-level "ttl" timestamp is at or before `now`;
    // the number deleted. Expiry is the back end's own housekeeping: no access check.
    Expected<int> deleteExpired(Timestamp now, Deliveries& out);

    // The embedded file, for the check after an unclean close; null for a shared database.
    LocalStore* localFile() { return store_->localFile(); }

    // Starts hearing the documents other processes change in a shared database, on the
    // worker thread: their listeners' snapshots go to `deliver`.
    Expected<void> watchOtherWriters(std::function<void(Deliveries)> deliver);
    // Brings the listeners up to date with documents another process changed (read
    // back from the store); their snapshots go into `out`.
    void applyOtherWrites(const std::vector<QString>& paths, Deliveries& out);
    // Index building, a step at a time between jobs (LocalStore::indexStep).
    bool hasIndexWork() const { return !indexWorkFailed_ && store_->hasIndexWork(); }
    // One step, cut short when `yield` says a job waits; a failure is logged and ends
    // the building until the next open.
    void indexStep(const std::function<bool()>& yield);
    Expected<void> finishIndexWork() { return store_->finishIndexWork(); }

private:
    bool isPending(const QString& path) const { return pending_.contains(path); }
    // The policy's verdict, with the store's own reads at hand for it.
    bool allowed(const AccessPolicy& policy, AccessRequest request) const;
    // The query's result again, for refreshing a live view, where a failed read can
    // only be logged.
    std::vector<DocumentPtr> refreshedResult(const CoreQuery& query);
    // One attempt at a commit, up to the store's commit: the documents as it leaves them
    // (`overlay`, nullptr where deleted), in the order first written.
    Expected<void> commitOnce(const std::vector<Mutation>& mutations, const QHash<QString, qint64>& expectedVersions,
                              Timestamp now, const AccessPolicy& policy, QHash<QString, DocumentPtr>& overlay,
                              std::vector<QString>& order);
    void deliverCommitted(const QHash<QString, DocumentPtr>& overlay, Deliveries& out);

    std::unique_ptr<DocumentStore> store_;
    DocumentLookup lookup_;
    DocumentCount count_;
    ListenerRegistry listeners_;
    bool offline_ = false;
    bool indexWorkFailed_ = false;
    QSet<QString> pending_;  // documents written while the network was off
};

}  // namespace platform::firestore
