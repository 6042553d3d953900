#pragma once

#include <coroutine>
#include <utility>

namespace testing_support {

// A wait the test ends by hand: the work under test does `co_await gate.wait()`, the
// test calls `open()`. The gate is never awaited itself: g++ 12 co_awaits a copy of a
// named awaiter (when the promise, as QCoro's does, passes it through await_transform),
// so the copy would hold the waiting coroutine and `open()` on the test's gate would
// resume nothing. The gate cannot be copied, and `wait()` gives an awaiter that only
// refers to it, which stays right however often a compiler copies it.
class HandGate {
public:
    HandGate() = default;
    HandGate(const HandGate&) = delete;
    HandGate& operator=(const HandGate&) = delete;

    auto wait() { return Waiting{*this}; }
    // Resumes the waiting coroutine, if any; a later wait passes at once.
    void open() {
        opened_ = true;
        if (auto handle = std::exchange(waiting_, {})) handle.resume();
    }

private:
    struct Waiting {
        HandGate& gate;
        bool await_ready() const { return gate.opened_; }
        void await_suspend(std::coroutine_handle<> handle) { gate.waiting_ = handle; }
        void await_resume() const {}
    };

    std::coroutine_handle<> waiting_;
    bool opened_ = false;
};

}  // namespace testing_support
