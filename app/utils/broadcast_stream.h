#pragma once

#include "platform/core/subscription.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// A stream of events for any number of listeners: each value goes to the listeners
// registered when it is added, synchronously and in registration order; nothing is
// replayed to a later listener. Used from the UI thread only.
template <typename T>
class BroadcastStream {
public:
    using Listener = std::function<void(const T&)>;

    BroadcastStream() : state_(std::make_shared<State>()) {}
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;
    ~BroadcastStream() { close(); }

    // Ends when the handle goes, or when the stream is closed.
    [[nodiscard]] platform::Subscription listen(Listener listener) {
        if (state_->closed) return {};
        const quint64 id = state_->nextId++;
        state_->listeners.emplace(id, std::move(listener));
        return platform::Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) state->listeners.erase(id);
        });
    }

    void add(const T& value) {
        if (state_->closed) return;
        // A listener may end its own or another's subscription while it runs.
        std::vector<quint64> ids;
        for (const auto& entry : state_->listeners) ids.push_back(entry.first);
        const auto keep = state_;
        for (quint64 id : ids) {
            auto it = keep->listeners.find(id);
            if (it == keep->listeners.end()) continue;
            Listener copy = it->second;
            copy(value);
        }
    }

    // Drops every listener; later values go nowhere.
    void close() {
        state_->closed = true;
        state_->listeners.clear();
    }

    bool isClosed() const { return state_->closed; }
    std::size_t listenerCount() const { return state_->listeners.size(); }

private:
    struct State {
        std::map<quint64, Listener> listeners;
        quint64 nextId = 1;
        bool closed = false;
    };
    std::shared_ptr<State> state_;
};
