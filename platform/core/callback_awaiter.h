#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <optional>
#include <utility>

namespace platform {

// Awaits an operation that reports its outcome through a callback: `start` receives
// the function to call with the result. The callback must be called exactly once,
// on the thread that awaits (the UI thread).
template <typename T>
auto awaitCallback(std::function<void(std::function<void(T)>)> start) {
    struct Awaiter {
        std::function<void(std::function<void(T)>)> start;
        std::optional<T> result;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            start([this, handle](T value) {
                result.emplace(std::move(value));
                handle.resume();
            });
        }
        T await_resume() { return std::move(*result); }
    };
    return Awaiter{std::move(start), std::nullopt};
}

}  // namespace platform
