#include "platform/firestore/listener_callbacks.h"

#include <QThread>
#include <QTimer>

namespace platform::firestore {

Subscription postUnlessCancelled(std::function<void()> call) {
    auto held = std::make_shared<std::function<void()>>(std::move(call));
    QTimer::singleShot(0, [weak = std::weak_ptr<std::function<void()>>(held)] {
        if (auto c = weak.lock()) (*c)();
    });
    // The handle owns the call: dropping it is what cancels.
    return Subscription([held] {});
}

namespace {
// Runs `call` from the event loop that was running at `level` (or an outer one): a
// wait nested inside it since, begun for other work, is not interrupted by the news;
// it is looked at again every few milliseconds until that wait is over.
void postAtLoopLevel(std::function<void()> call, int level, int delayMs = 0) {
    QTimer::singleShot(delayMs, [call = std::move(call), level]() mutable {
        if (QThread::currentThread()->loopLevel() > level)
            postAtLoopLevel(std::move(call), level, 5);
        else
            call();
    });
}
}  // namespace

quint64 ListenerCallbacks::addQuery(QueryCallback callback, std::weak_ptr<void> handle) {
    const quint64 id = ++nextId_;
    entries_[id] = Entry{std::make_shared<QueryCallback>(std::move(callback)), nullptr, std::move(handle)};
    return id;
}

quint64 ListenerCallbacks::addDocument(DocumentCallback callback, std::weak_ptr<void> handle) {
    const quint64 id = ++nextId_;
    entries_[id] = Entry{nullptr, std::make_shared<DocumentCallback>(std::move(callback)), std::move(handle)};
    return id;
}

void ListenerCallbacks::remove(quint64 id) { entries_.erase(id); }

void ListenerCallbacks::deliver(const Deliveries& deliveries) const {
    for (const ListenerDelivery& delivery : deliveries) {
        // Looked up for each delivery: an earlier callback may have ended this listener.
        auto it = entries_.find(delivery.listener);
        if (it == entries_.end()) continue;
        // Held here: the callback may remove its own registration.
        const Entry entry = it->second;
        const ViewSnapshot& snapshot = delivery.snapshot;
        if (entry.query) {
            if (delivery.error)
                (*entry.query)(*delivery.error);
            else
                (*entry.query)(snapshot);
        } else if (entry.document) {
            if (delivery.error)
                (*entry.document)(*delivery.error, false, false);
            else
                (*entry.document)(snapshot.documents.empty() ? DocumentPtr() : snapshot.documents.front(),
                                  snapshot.fromCache, snapshot.hasPendingWrites);
        }
    }
}

void ListenerCallbacks::closeAll(const Error& error) {
    // Posted without the store as context: the store usually goes right after.
    const int level = QThread::currentThread()->loopLevel();
    for (auto& [id, entry] : entries_) {
        if (entry.query)
            postAtLoopLevel([callback = entry.query, handle = entry.handle, error] {
                if (handle.lock() && *callback) (*callback)(error);
            }, level);
        else
            postAtLoopLevel([callback = entry.document, handle = entry.handle, error] {
                if (handle.lock() && *callback) (*callback)(error, false, false);
            }, level);
    }
    entries_.clear();
}

}  // namespace platform::firestore
