#pragma once

#include "platform/core/expected.h"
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
// commit's deliveries, in registration order.
class ListenerRegistry {
public:
    using IsPending = std::function<bool(const QString& path)>;

    // Registers an initialised view under `id`; its first snapshot (every document
    // added) goes into `out`.
    void addQuery(quint64 id, std::unique_ptr<View> view, std::vector<ViewDocumentChange> initial, bool fromCache,
                  const IsPending& isPending, Deliveries& out);
    // Registers a document listener; its first snapshot goes into `out`.
    void addDocument(quint64 id, const QString& path, DocumentPtr current, bool fromCache, const IsPending& isPending,
                     Deliveries& out);
    void remove(quint64 id);
    bool isEmpty() const { return queries_.empty() && documents_.empty(); }

    // Brings the views up to date with one commit; `loadResult` reads a query's whole
    // result again.
    void onCommit(const View::ChangedDocuments& changed,
                  const std::function<std::vector<DocumentPtr>(const CoreQuery&)>& loadResult, bool fromCache,
                  const IsPending& isPending, Deliveries& out);

private:
    struct DocumentEntry {
        QString path;
        DocumentPtr current;
    };

    std::map<quint64, std::unique_ptr<View>> queries_;
    std::map<quint64, DocumentEntry> documents_;
};

}  // namespace platform::firestore
