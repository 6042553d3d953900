#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <ostream>

#include <qcoro/qcorotask.h>

namespace testing_support {

// How long a wait for what a test started may take before the test fails. Generous,
// because a loaded machine is slow; only a failing test waits it out.
inline constexpr std::chrono::milliseconds kEventWaitLimit = std::chrono::seconds(30);

// Runs the event loop until `condition` holds or `timeout` of real time has passed;
// true when it held. Between passes that find nothing to do it waits for the next
// event (a worker's answer, a reply, a timer) a few milliseconds at a time.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kEventWaitLimit);

// Processes everything queued now and what that queues, until the workers have
// answered and a pass finds nothing to deliver (or kEventWaitLimit has passed). It
// waits for nothing that is not yet due: timers, replies and the fake clock stay.
void drainEvents();

// Runs a task to completion on a nested event loop and gives its result.
template <typename T>
T run(QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T> || std::is_default_constructible_v<T>) {
        return QCoro::waitFor(std::move(task));
    } else {
        // waitFor needs a default-constructible result (Expected<T> is not one).
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<void> {
            out.emplace(co_await std::move(inner));
        }(std::move(task), result));
        return std::move(*result);
    }
}

}  // namespace testing_support

// Lets GoogleTest print QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
