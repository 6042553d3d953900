#pragma once

#include "app/utils/read_only_stream.h"
#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <functional>
#include <optional>

// A read-only live value as a screen or widget receives it: subscribing calls back at
// once with the current value (when there is one) and at every change, until the
// handle ends. The route makes it from a service's stream, so a screen can listen but
// never publish.
template <typename T>
using LiveSource = std::function<platform::Subscription(std::function<void(const std::optional<T>&)>)>;

// The source that follows `controller`, which must outlive every subscription.
template <typename T>
LiveSource<T> liveSourceOf(ValueStreamController<T>& controller) {
    return [&controller](std::function<void(const std::optional<T>&)> listener) {
        return controller.subscribe(std::move(listener));
    };
}

// The source that follows one of the state hub's read-only streams, which must outlive
// every subscription.
template <typename T>
LiveSource<T> liveSourceOf(const ReadOnlyStream<T>& stream) {
    return [&stream](std::function<void(const std::optional<T>&)> listener) {
        return stream.subscribe(std::move(listener));
    };
}
