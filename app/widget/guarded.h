#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace guarded_detail {

template <typename T, typename Then>
QCoro::Task<void> resumeWhileAlive(QPointer<QObject> owner, QCoro::Task<T> task, Then then) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (owner) then();
    } else {
        T result = co_await std::move(task);
        if (owner) then(std::move(result));
    }
}

}  // namespace guarded_detail

// The one way a widget, screen or store starts asynchronous work: `task` runs to its
// end (it must not touch `owner` itself: a service's work), and `then` gets its result
// only while `owner` still exists, so nothing after the wait reaches a destroyed widget.
// A later step starts its own `guarded` inside `then`.
template <typename T, typename Then>
void guarded(QObject* owner, QCoro::Task<T> task, Then then) {
    // The coroutine runs on after its handle is dropped and frees itself when done.
    auto running =
        guarded_detail::resumeWhileAlive<T, Then>(QPointer<QObject>(owner), std::move(task), std::move(then));
    (void)running;
}
