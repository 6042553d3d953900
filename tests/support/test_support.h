#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <ostream>

#include <qcoro/qcorotask.h>

namespace testing_support {

// Runs the event loop until `condition` holds or `maxTurns` turns have passed; true
// when it held. Never sleeps: it only processes what is already queued.
bool processEventsUntil(const std::function<bool()>& condition, int maxTurns = 1000);

// Processes everything queued now (and what that queues, up to a bound).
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
