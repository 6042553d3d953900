#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Whether the UI is in the middle of a frame (painting, laying out, building a
// view). Widgets mark those phases with a Scope; outside them the UI is idle.
class UiFramePhase {
public:
    class Scope {
    public:
        Scope() { ++depth_; }
        ~Scope() { --depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
    static bool inFrame() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

// A value whose listeners are told when it is set to a different value, but never
// in the middle of a frame: then each notification is deferred to a queued call of
// its own that runs after the frame.
template <typename T>
class SafeValueNotifier {
public:
    using ListenerId = quint64;

    explicit SafeValueNotifier(T value) : state_(std::make_shared<State>()) { state_->value = std::move(value); }

    const T& value() const { return state_->value; }
    void setValue(T value) {
        if (state_->value == value) return;
        state_->value = std::move(value);
        notifyListeners();
    }

    ListenerId addListener(std::function<void()> listener) {
        const ListenerId id = state_->nextId++;
        state_->listeners.push_back({id, std::move(listener)});
        return id;
    }
    void removeListener(ListenerId id) {
        auto& list = state_->listeners;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first == id) {
                list.erase(it);
                return;
            }
    }

private:
    struct State {
        T value;
        std::vector<std::pair<ListenerId, std::function<void()>>> listeners;
        ListenerId nextId = 1;
    };

    static void tell(State& state) {
        const auto listeners = state.listeners;
        for (const auto& entry : listeners) entry.second();
    }

    void notifyListeners() {
        if (!UiFramePhase::inFrame()) {
            tell(*state_);
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<State>(state_)] {
                if (auto state = weak.lock()) tell(*state);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
};
