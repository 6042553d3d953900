#include "platform/firestore/listener_registry.h"

#include <QMetaObject>
#include <QTimer>

namespace platform::firestore {

namespace {
bool anyPending(const std::vector<DocumentPtr>& documents, const ListenerRegistry::IsPending& isPending) {
    for (const auto& d : documents)
        if (isPending(d->path)) return true;
    return false;
}
}  // namespace

Subscription postUnlessCancelled(std::function<void()> call) {
    auto held = std::make_shared<std::function<void()>>(std::move(call));
    QTimer::singleShot(0, [weak = std::weak_ptr<std::function<void()>>(held)] {
        if (auto c = weak.lock()) (*c)();
    });
    // The handle owns the call: dropping it is what cancels.
    return Subscription([held] {});
}

ListenerRegistry::ListenerRegistry() : dispatcher_(std::make_unique<QObject>()) {}

ListenerRegistry::~ListenerRegistry() = default;

void ListenerRegistry::post(std::function<void()> call) {
    QMetaObject::invokeMethod(dispatcher_.get(), std::move(call), Qt::QueuedConnection);
}

void ListenerRegistry::deliver(const std::shared_ptr<QueryCallback>& callback, ViewSnapshot snapshot) {
    std::weak_ptr<QueryCallback> weak = callback;
    post([weak, snapshot = std::move(snapshot)] {
        // The registration may have ended while the snapshot waited.
        if (auto cb = weak.lock(); cb && *cb) (*cb)(snapshot);
    });
}

void ListenerRegistry::deliver(const std::shared_ptr<DocumentCallback>& callback, DocumentPtr document, bool fromCache,
                               bool pending) {
    std::weak_ptr<DocumentCallback> weak = callback;
    post([weak, document = std::move(document), fromCache, pending] {
        if (auto cb = weak.lock(); cb && *cb) (*cb)(document, fromCache, pending);
    });
}

quint64 ListenerRegistry::addQuery(std::unique_ptr<View> view, std::vector<ViewDocumentChange> initial,
                                   QueryCallback callback, bool fromCache, const IsPending& isPending,
                                   std::weak_ptr<void> handle) {
    const quint64 id = ++nextId_;
    auto& entry = queries_[id];
    entry.handle = std::move(handle);
    entry.view = std::move(view);
    entry.callback = std::make_shared<QueryCallback>(std::move(callback));
    ViewSnapshot snapshot{entry.view->documents(), std::move(initial), fromCache,
                          anyPending(entry.view->documents(), isPending)};
    deliver(entry.callback, std::move(snapshot));
    return id;
}

quint64 ListenerRegistry::addDocument(const QString& path, DocumentPtr current, DocumentCallback callback,
                                      bool fromCache, const IsPending& isPending, std::weak_ptr<void> handle) {
    const quint64 id = ++nextId_;
    auto& entry = documents_[id];
    entry.handle = std::move(handle);
    entry.path = path;
    entry.current = std::move(current);
    entry.callback = std::make_shared<DocumentCallback>(std::move(callback));
    deliver(entry.callback, entry.current, fromCache, isPending(path));
    return id;
}

void ListenerRegistry::remove(quint64 id) {
    // Dropping the callback is what stops deliveries already queued.
    queries_.erase(id);
    documents_.erase(id);
}

void ListenerRegistry::closeAll(const Error& error) {
    // Posted without the registry as context: the store usually goes right after.
    for (auto& [id, entry] : queries_)
        QTimer::singleShot(0, [callback = entry.callback, handle = entry.handle, error] {
            if (handle.lock() && *callback) (*callback)(error);
        });
    for (auto& [id, entry] : documents_)
        QTimer::singleShot(0, [callback = entry.callback, handle = entry.handle, error] {
            if (handle.lock() && *callback) (*callback)(error, false, false);
        });
    queries_.clear();
    documents_.clear();
}

void ListenerRegistry::onCommit(const View::ChangedDocuments& changed,
                                const std::function<std::vector<DocumentPtr>(const CoreQuery&)>& loadResult,
                                bool fromCache, const IsPending& isPending) {
    for (auto& [id, entry] : queries_) {
        View& view = *entry.view;
        auto changes = view.apply(changed, [&] { return loadResult(view.query()); });
        if (!changes) continue;
        deliver(entry.callback,
                ViewSnapshot{view.documents(), std::move(*changes), fromCache, anyPending(view.documents(), isPending)});
    }
    for (auto& [id, entry] : documents_) {
        auto it = changed.find(entry.path);
        if (it == changed.end()) continue;
        const DocumentPtr& next = it.value();
        const bool same = (!next && !entry.current) || (next && entry.current && sameContent(*next, *entry.current));
        if (same) continue;
        entry.current = next;
        deliver(entry.callback, next, fromCache, isPending(entry.path));
    }
}

}  // namespace platform::firestore
