#include "platform/firestore/listener_registry.h"

namespace platform::firestore {

namespace {
bool anyPending(const std::vector<DocumentPtr>& documents, const ListenerRegistry::IsPending& isPending) {
    for (const auto& d : documents)
        if (isPending(d->path)) return true;
    return false;
}

ListenerDelivery documentDelivery(quint64 id, const DocumentPtr& document, bool fromCache, bool pending) {
    ListenerDelivery delivery{id, std::nullopt, {}};
    if (document) delivery.snapshot.documents.push_back(document);
    delivery.snapshot.fromCache = fromCache;
    delivery.snapshot.hasPendingWrites = pending;
    return delivery;
}
}  // namespace

void ListenerRegistry::addQuery(quint64 id, std::unique_ptr<View> view, std::vector<ViewDocumentChange> initial,
                                bool fromCache, const IsPending& isPending, Deliveries& out) {
    const View& added = *(queries_[id] = std::move(view));
    out.push_back({id, std::nullopt,
                   ViewSnapshot{added.documents(), std::move(initial), fromCache, anyPending(added.documents(), isPending)}});
}

void ListenerRegistry::addDocument(quint64 id, const QString& path, DocumentPtr current, bool fromCache,
                                   const IsPending& isPending, Deliveries& out) {
    out.push_back(documentDelivery(id, current, fromCache, isPending(path)));
    documents_[id] = DocumentEntry{path, std::move(current)};
}

void ListenerRegistry::remove(quint64 id) {
    queries_.erase(id);
    documents_.erase(id);
}

void ListenerRegistry::onCommit(const View::ChangedDocuments& changed,
                                const std::function<std::vector<DocumentPtr>(const CoreQuery&)>& loadResult,
                                bool fromCache, const IsPending& isPending, Deliveries& out) {
    for (auto& [id, view] : queries_) {
        auto changes = view->apply(changed, [&] { return loadResult(view->query()); });
        if (!changes) continue;
        out.push_back({id, std::nullopt,
                       ViewSnapshot{view->documents(), std::move(*changes), fromCache,
                                    anyPending(view->documents(), isPending)}});
    }
    for (auto& [id, entry] : documents_) {
        auto it = changed.find(entry.path);
        if (it == changed.end()) continue;
        const DocumentPtr& next = it.value();
        const bool same = (!next && !entry.current) || (next && entry.current && sameContent(*next, *entry.current));
        if (same) continue;
        entry.current = next;
        out.push_back(documentDelivery(id, next, fromCache, isPending(entry.path)));
    }
}

}  // namespace platform::firestore
