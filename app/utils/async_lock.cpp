#include "app/utils/async_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

void AsyncLock::Guard::release() {
    if (!state_) return;
    auto state = std::move(state_);
    state_.reset();
    handOver(state);
}

bool AsyncLock::Acquire::await_ready() const noexcept {
    // Taken at once when free; the caller then never suspends.
    if (state_->locked) return false;
    state_->locked = true;
    return true;
}

void AsyncLock::Acquire::await_suspend(std::coroutine_handle<> waiter) { state_->waiters.push_back(waiter); }

void AsyncLock::handOver(const std::shared_ptr<State>& state) {
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // The lock passes straight to the next waiter (it stays locked, so nobody can
    // overtake), which resumes from the event loop rather than inside this release.
    const auto next = state->waiters.front();
    state->waiters.pop_front();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}
