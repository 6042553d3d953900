#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/view.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform::firestore {

// A query result as a listener receives it, before it becomes a public snapshot.
struct ViewSnapshot {
    std::vector<DocumentPtr> documents;
    std::vector<ViewDocumentChange> changes;
    bool fromCache = false;
    bool hasPendingWrites = false;
};

// One snapshot (or the error that ends a listener) made on the store's thread for the
// listener `listener`. A document listener's snapshot holds its document in
// `snapshot.documents`, or nothing when the document does not exist.
struct ListenerDelivery {
    quint64 listener = 0;
    std::optional<Error> error;
    ViewSnapshot snapshot;
};
using Deliveries = std::vector<ListenerDelivery>;

// The live listeners' views, kept on the store's thread. After each commit it brings
// every affected view up to date at once and adds the resulting snapshots to the
// commit's deliveries, in registration order. Each listener keeps the policy it was
// admitted by: a document a snapshot would deliver is judged again by it, so only
// what changed costs a check.
class ListenerRegistry {
public:
    using IsPending = std::function<bool(const QString& path)>;
    using Policy = std::shared_ptr<const AccessPolicy>;
    // Whether `listener` lets its caller read the document at `path` as it is now
    // (`data`; nullptr when it was deleted).
    using MayRead = std::function<bool(const AccessPolicy& listener, const QString& path, const ValueMap* data)>;

    // Registers an initialised view under `id`; its first snapshot (every document
    // added) goes into `out`.
    void addQuery(quint64 id, std::unique_ptr<View> view, std::vector<ViewDocumentChange> initial, Policy policy,
                  bool fromCache, const IsPending& isPending, Deliveries& out);
    // Registers a document listener; its first snapshot goes into `out`.
    void addDocument(quint64 id, const QString& path, DocumentPtr current, Policy policy, bool fromCache,
                     const IsPending& isPending, Deliveries& out);
    void remove(quint64 id);
    bool isEmpty() const { return queries_.empty() && documents_.empty(); }

    // Brings the views up to date with one commit; `loadResult` reads a query's whole
    // result again. A document a query listener may no longer read leaves its result
    // (or never enters it); a document listener whose document it may not read ends
    // with "permission-denied".
    void onCommit(const View::ChangedDocuments& changed,
                  const std::function<std::vector<DocumentPtr>(const CoreQuery&)>& loadResult, const MayRead& mayRead,
                  bool fromCache, const IsPending& isPending, Deliveries& out);

private:
    struct QueryEntry {
        std::unique_ptr<View> view;
        Policy policy;
    };
    struct DocumentEntry {
        QString path;
        DocumentPtr current;
        Policy policy;
    };

    std::map<quint64, QueryEntry> queries_;
    std::map<quint64, DocumentEntry> documents_;
};

}  // namespace platform::firestore
