/*
 * Turns registrations and commits into deliveries appended to the caller's `out`; no listener is
 * called from here. A query listener's state lives in its View, which works out its own changes,
 * while a document listener is compared with the document it was last sent. Registering therefore
 * has to store the same state that the first snapshot shows, or the next commit would be judged
 * against the wrong starting point.
 */
#include "platform/firestore/listener_registry.h"

#include "platform/firestore/firestore_error.h"

namespace platform::firestore {

namespace {
// Stops at the first pending path; an empty result has nothing pending.
bool anyPending(const std::vector<DocumentPtr>& documents, const ListenerRegistry::IsPending& isPending) {
    for (const auto& d : documents)
        if (isPending(d->path)) return true;
    return false;
}

// A null `document` leaves the list empty, which ListenerCallbacks::deliver passes on as a null
// DocumentPtr.
ListenerDelivery documentDelivery(quint64 id, const DocumentPtr& document, bool fromCache, bool pending) {
    ListenerDelivery delivery{id, std::nullopt, {}};
    if (document) delivery.snapshot.documents.push_back(document);
    delivery.snapshot.fromCache = fromCache;
    delivery.snapshot.hasPendingWrites = pending;
    return delivery;
}
}  // namespace

void ListenerRegistry::addQuery(quint64 id, std::unique_ptr<View> view, std::vector<ViewDocumentChange> initial,
                                Policy policy, bool fromCache, const IsPending& isPending, Deliveries& out) {
    QueryEntry& entry = queries_[id] = QueryEntry{std::move(view), std::move(policy)};
    // Read through the stored entry, because `view` was moved from and is null by now.
    const View& added = *entry.view;
    out.push_back({id, std::nullopt,
                   ViewSnapshot{added.documents(), std::move(initial), fromCache, anyPending(added.documents(), isPending)}});
}

void ListenerRegistry::addDocument(quint64 id, const QString& path, DocumentPtr current, Policy policy, bool fromCache,
                                   const IsPending& isPending, Deliveries& out) {
    // Built before `current` is moved into the entry; the other way round, the snapshot would
    // report the document as missing.
    out.push_back(documentDelivery(id, current, fromCache, isPending(path)));
    documents_[id] = DocumentEntry{path, std::move(current), std::move(policy)};
}

// The kind of listener isn't given, so both maps are tried; erasing an absent id does nothing.
void ListenerRegistry::remove(quint64 id) {
    queries_.erase(id);
    documents_.erase(id);
}

void ListenerRegistry::onCommit(const View::ChangedDocuments& changed,
                                const std::function<std::vector<DocumentPtr>(const CoreQuery&)>& loadResult,
                                const MayRead& mayRead, bool fromCache, const IsPending& isPending, Deliveries& out) {
    for (auto& [id, entry] : queries_) {
        View& view = *entry.view;
        const AccessPolicy& policy = *entry.policy;
        auto changes = view.apply(
            changed, [&] { return loadResult(view.query()); },
            [&](const DocumentPtr& document) { return mayRead(policy, document->path, &document->data); });
        // No value means this listener gets no delivery for the commit.
        if (!changes) continue;
        out.push_back(
            {id, std::nullopt,
             ViewSnapshot{view.documents(), std::move(*changes), fromCache, anyPending(view.documents(), isPending)}});
    }
    std::vector<quint64> refused;
    for (auto& [id, entry] : documents_) {
        auto it = changed.find(entry.path);
        if (it == changed.end()) continue;
        const DocumentPtr& next = it.value();
        // Null stands for a missing document: deleting one the listener already knows as missing
        // counts as the same and stays silent.
        const bool same = (!next && !entry.current) || (next && entry.current && sameContent(*next, *entry.current));
        if (same) continue;
        // A listener on a missing document of another family would otherwise hear it
        // the moment that family creates it.
        if (!mayRead(*entry.policy, entry.path, next ? &next->data : nullptr)) {
            out.push_back({id, permissionDeniedError(), {}});
            // Erasing here would invalidate the loop's iterator, so the ids wait until the loop is
            // over.
            refused.push_back(id);
            continue;
        }
        // The next commit is compared with this.
        entry.current = next;
        out.push_back(documentDelivery(id, next, fromCache, isPending(entry.path)));
    }
    for (quint64 id : refused) documents_.erase(id);
}

}  // namespace platform::firestore
