#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/view.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace platform::firestore {

// A query result as a listener receives it, before it becomes a public snapshot.
struct ViewSnapshot {
    std::vector<DocumentPtr> documents;
    std::vector<ViewDocumentChange> changes;
    bool fromCache = false;
    bool hasPendingWrites = false;
};

// Runs `call` on the event loop unless the returned handle has been dropped by then:
// how a listener that cannot start hears why, never inside the caller's own call.
Subscription postUnlessCancelled(std::function<void()> call);

// The live listeners of one store. After each commit it brings every affected view up
// to date at once and queues the resulting snapshots on the UI thread's event loop,
// so a listener never runs inside the writer's call stack yet sees every local write
// in the very next turn of the loop, in commit order.
class ListenerRegistry {
public:
    using QueryCallback = std::function<void(const Expected<ViewSnapshot>&)>;
    using DocumentCallback =
        std::function<void(const Expected<DocumentPtr>& document, bool fromCache, bool hasPendingWrites)>;
    using IsPending = std::function<bool(const QString& path)>;

    ListenerRegistry();
    ~ListenerRegistry();

    // Registers an initialised view; its first snapshot (every document added) is queued.
    // `handle` lives as long as the caller's registration handle.
    quint64 addQuery(std::unique_ptr<View> view, std::vector<ViewDocumentChange> initial, QueryCallback callback,
                     bool fromCache, const IsPending& isPending, std::weak_ptr<void> handle);
    // Registers a document listener; its first snapshot is queued.
    quint64 addDocument(const QString& path, DocumentPtr current, DocumentCallback callback, bool fromCache,
                        const IsPending& isPending, std::weak_ptr<void> handle);
    void remove(quint64 id);
    // Ends every listener, each hearing `error` from the event loop unless its handle
    // is dropped first; the error arrives even when the store is gone by then.
    void closeAll(const Error& error);
    bool isEmpty() const { return queries_.empty() && documents_.empty(); }

    // Brings the views up to date with one commit and queues their snapshots;
    // `loadResult` reads a query's whole result again.
    void onCommit(const View::ChangedDocuments& changed,
                  const std::function<std::vector<DocumentPtr>(const CoreQuery&)>& loadResult, bool fromCache,
                  const IsPending& isPending);

private:
    void post(std::function<void()> call);

    struct QueryEntry {
        std::unique_ptr<View> view;
        std::shared_ptr<QueryCallback> callback;  // reset when removed: queued deliveries then drop
        std::weak_ptr<void> handle;
    };
    struct DocumentEntry {
        QString path;
        DocumentPtr current;
        std::shared_ptr<DocumentCallback> callback;
        std::weak_ptr<void> handle;
    };

    void deliver(const std::shared_ptr<QueryCallback>& callback, ViewSnapshot snapshot);
    void deliver(const std::shared_ptr<DocumentCallback>& callback, DocumentPtr document, bool fromCache, bool pending);

    std::unique_ptr<QObject> dispatcher_;  // the context of queued deliveries
    quint64 nextId_ = 0;
    std::map<quint64, QueryEntry> queries_;
    std::map<quint64, DocumentEntry> documents_;
};

}  // namespace platform::firestore
