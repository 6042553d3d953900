#pragma once

#include <QString>

#include <functional>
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
    return QCoro::waitFor(std::move(task));
}

}  // namespace testing_support

// Lets GoogleTest print QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
