#pragma once

#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <memory>

// An awaitable, non-reentrant mutual exclusion for coroutines on the UI thread:
// `auto guard = co_await lock.acquire();` waits until every earlier holder has
// released it, in arrival order, and the guard releases it when it goes. Sequences
// that span waits (a sign-out, a pass over device commands) take one so that two runs
// never interleave.
class AsyncLock {
    struct State;

public:
    // Holds the lock until destroyed or released.
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : state_(std::move(other.state_)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }

        void release();
        bool holds() const { return state_ != nullptr; }

    private:
        friend class AsyncLock;
        explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    class Acquire {
    public:
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(state_); }

    private:
        friend class AsyncLock;
        explicit Acquire(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    AsyncLock() : state_(std::make_shared<State>()) {}
    AsyncLock(const AsyncLock&) = delete;
    AsyncLock& operator=(const AsyncLock&) = delete;

    // Awaited: the guard, once the lock is this caller's.
    [[nodiscard]] Acquire acquire() { return Acquire(state_); }

    bool isLocked() const { return state_->locked; }
    qsizetype waiting() const { return qsizetype(state_->waiters.size()); }

private:
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };
    static void handOver(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};
