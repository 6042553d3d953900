#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/listener_registry.h"

#include <functional>
#include <map>
#include <memory>

namespace platform::firestore {

// Runs `call` on the event loop unless the returned handle has been dropped by then:
// how a listener that cannot start hears why, never inside the caller's own call.
Subscription postUnlessCancelled(std::function<void()> call);

// The live listeners' callbacks, on the UI thread: where the snapshots made on the
// store's thread end up. A listener removed (its handle dropped) hears nothing more,
// whatever was still on its way.
class ListenerCallbacks {
public:
    using QueryCallback = std::function<void(const Expected<ViewSnapshot>&)>;
    using DocumentCallback =
        std::function<void(const Expected<DocumentPtr>& document, bool fromCache, bool hasPendingWrites)>;

    // `handle` lives as long as the caller's registration handle.
    quint64 addQuery(QueryCallback callback, std::weak_ptr<void> handle);
    quint64 addDocument(DocumentCallback callback, std::weak_ptr<void> handle);
    void remove(quint64 id);

    // Calls each delivery's listener, if it is still registered.
    void deliver(const Deliveries& deliveries) const;

    // Ends every listener, each hearing `error` from the event loop unless its handle
    // is dropped first; the error arrives even when the store is gone by then.
    void closeAll(const Error& error);

private:
    struct Entry {
        std::shared_ptr<QueryCallback> query;
        std::shared_ptr<DocumentCallback> document;
        std::weak_ptr<void> handle;
    };

    quint64 nextId_ = 0;
    std::map<quint64, Entry> entries_;
};

}  // namespace platform::firestore
