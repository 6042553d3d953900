#pragma once

#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

// When two values count as "the same" for a stream: by their own equality, except
// lists, maps and containers, which (like objects without an equality of their own)
// always count as a change, so every newly built list reaches the listeners.
template <typename T>
struct StreamValueEquality {
    static bool same(const T& a, const T& b) {
        if constexpr (std::is_same_v<T, platform::Value>) {
            if (a.isList() || a.isMap() || b.isList() || b.isMap()) return false;
            return a.identicalTo(b);
        } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
            return a == b;
        } else if constexpr (std::ranges::range<T>) {
            return false;
        } else if constexpr (std::equality_comparable<T>) {
            return a == b;
        } else {
            return false;
        }
    }
};

template <typename T>
class ValueStream;

// True on the thread of the application object (or before there is one).
inline bool onValueStreamThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// A behaviour subject: the current value plus listeners told synchronously, in
// registration order, when it changes. Permanent listeners hear every change;
// one-time listeners only the next one. Used from the UI thread only.
template <typename T>
class ValueStreamController {
public:
    using Listener = std::function<void(const std::optional<T>&)>;
    using ListenerId = quint64;

    explicit ValueStreamController(std::optional<T> currentValue = std::nullopt) : state_(std::make_shared<State>()) {
        state_->current = std::move(currentValue);
    }
    ValueStreamController(const ValueStreamController&) = delete;
    ValueStreamController& operator=(const ValueStreamController&) = delete;

    const std::optional<T>& currentValue() const { return state_->current; }

    // Calls the listener at once with the current value (when there is one), then
    // keeps it. The id removes it again.
    ListenerId listen(Listener listener) {
        if (state_->current) tellCurrent(listener);
        const ListenerId id = state_->nextId++;
        state_->permanent.push_back({id, std::move(listener)});
        return id;
    }

    // The same as `listen`, ended when the handle goes (or the controller does).
    [[nodiscard]] platform::Subscription subscribe(Listener listener) {
        const ListenerId id = listen(std::move(listener));
        return platform::Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) removeFrom(state->permanent, id);
        });
    }

    // With a current value the listener is called at once and not kept (the id is 0);
    // otherwise it waits for the next change.
    ListenerId oneTimeListen(Listener listener) {
        if (state_->current) {
            tellCurrent(listener);
            return 0;
        }
        const ListenerId id = state_->nextId++;
        state_->oneTime.push_back({id, std::move(listener)});
        return id;
    }

    void add(std::optional<T> value) {
        // Listeners are screens and services of the UI thread, called synchronously.
        Q_ASSERT_X(onValueStreamThread(), "ValueStreamController::add", "called off the UI thread");
        if (sameValue(state_->current, value)) return;
        state_->current = value;
        // Copies: listeners may register or remove listeners while being told.
        const auto permanent = state_->permanent;
        for (const auto& entry : permanent) entry.listener(value);
        const auto oneTime = state_->oneTime;
        for (const auto& entry : oneTime) {
            entry.listener(value);
            removeFrom(state_->oneTime, entry.id);
        }
    }

    // Replaces the current value without telling anyone; listeners stay.
    void replaceQuietly(std::optional<T> value) { state_->current = std::move(value); }

    void removeListener(ListenerId id) { removeFrom(state_->permanent, id); }
    void removeOneTimeListener(ListenerId id) { removeFrom(state_->oneTime, id); }

    // Forgets every listener and the current value, telling nobody.
    void cancel() {
        state_->permanent.clear();
        state_->oneTime.clear();
        state_->current.reset();
    }

    // A single-subscription stream: the current value first (when there is one), then
    // each later change, delivered after the current task in order.
    ValueStream<T> asStream();

    qsizetype listenerCount() const { return qsizetype(state_->permanent.size()); }
    qsizetype oneTimeListenerCount() const { return qsizetype(state_->oneTime.size()); }

private:
    friend class ValueStream<T>;

    struct Entry {
        ListenerId id;
        Listener listener;
    };
    struct State {
        std::optional<T> current;
        std::vector<Entry> permanent;
        std::vector<Entry> oneTime;
        ListenerId nextId = 1;
    };

    // The current value as it is held, not a copy (a list of thousands of records would be
    // copied for every new listener); the state is kept while the listener runs, in case
    // it ends the controller.
    void tellCurrent(const Listener& listener) {
        const std::shared_ptr<State> keep = state_;
        listener(keep->current);
    }

    static bool sameValue(const std::optional<T>& a, const std::optional<T>& b) {
        if (!a || !b) return !a && !b;
        return StreamValueEquality<T>::same(*a, *b);
    }
    static void removeFrom(std::vector<Entry>& list, ListenerId id) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->id == id) {
                list.erase(it);
                return;
            }
        }
    }

    std::shared_ptr<State> state_;
};

// The stream handed out by `ValueStreamController::asStream`. It is registered with
// the controller from its creation until it is cancelled (or destroyed), even while
// nobody listens; values that arrive before `listen` wait in order.
template <typename T>
class ValueStream {
public:
    using Listener = std::function<void(const std::optional<T>&)>;

    ValueStream(ValueStream&&) noexcept = default;
    ValueStream& operator=(ValueStream&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ValueStream() { cancel(); }

    // Only one listener: a second call replaces the first.
    void listen(Listener listener) {
        if (!state_ || state_->closed) return;
        state_->listener = std::move(listener);
        scheduleDrain(state_);
    }

    // Removes the bridge from the controller and closes the stream.
    void cancel() {
        if (!state_ || state_->closed) return;
        state_->closed = true;
        state_->queue.clear();
        if (auto controller = state_->controller.lock())
            ValueStreamController<T>::removeFrom(controller->permanent, state_->bridgeId);
    }

    bool isClosed() const { return !state_ || state_->closed; }

private:
    friend class ValueStreamController<T>;
    using ControllerState = typename ValueStreamController<T>::State;

    struct StreamState {
        std::weak_ptr<ControllerState> controller;
        typename ValueStreamController<T>::ListenerId bridgeId = 0;
        std::deque<std::optional<T>> queue;
        Listener listener;
        bool closed = false;
        bool drainScheduled = false;
    };

    explicit ValueStream(std::shared_ptr<StreamState> state) : state_(std::move(state)) {}

    static void push(const std::shared_ptr<StreamState>& state, std::optional<T> value) {
        if (state->closed) return;
        state->queue.push_back(std::move(value));
        scheduleDrain(state);
    }

    static void scheduleDrain(const std::shared_ptr<StreamState>& state) {
        if (state->drainScheduled || !state->listener || state->queue.empty()) return;
        state->drainScheduled = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<StreamState>(state)] {
                auto s = weak.lock();
                if (!s) return;
                s->drainScheduled = false;
                while (!s->closed && !s->queue.empty() && s->listener) {
                    auto value = std::move(s->queue.front());
                    s->queue.pop_front();
                    auto listener = s->listener;  // the listener may cancel the stream
                    listener(value);
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<StreamState> state_;
};

template <typename T>
ValueStream<T> ValueStreamController<T>::asStream() {
    auto stream = std::make_shared<typename ValueStream<T>::StreamState>();
    stream->controller = state_;
    if (state_->current) stream->queue.push_back(state_->current);
    const ListenerId id = state_->nextId++;
    stream->bridgeId = id;
    state_->permanent.push_back({id, [weak = std::weak_ptr(stream)](const std::optional<T>& value) {
                                     if (auto s = weak.lock()) ValueStream<T>::push(s, value);
                                 }});
    return ValueStream<T>(std::move(stream));
}
