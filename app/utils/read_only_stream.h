#pragma once

#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <optional>
#include <utility>

// What a reader gets of a live value: its current value and its changes, never a way
// to change it. The owner keeps the `ValueStreamController` and is its only writer.
template <typename T>
class ReadOnlyStream {
public:
    using Listener = typename ValueStreamController<T>::Listener;

    explicit ReadOnlyStream(ValueStreamController<T>& source) : source_(&source) {}

    // The value last published (absent before the first one or after a reset).
    const std::optional<T>& currentValue() const { return source_->currentValue(); }

    // Calls the listener at once with the current value (when there is one), then on
    // every change, until the handle goes.
    [[nodiscard]] platform::Subscription subscribe(Listener listener) const {
        return source_->subscribe(std::move(listener));
    }

    // The current value first (when there is one), then each change, each delivered
    // after the current task.
    ValueStream<T> asStream() const { return source_->asStream(); }

private:
    ValueStreamController<T>* source_;
};
