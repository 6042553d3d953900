/*
 * Keeps one process-wide count of open jobs under a mutex; each answer lowers it and wakes the
 * waiters, which then recheck it.
 */
#include "platform/core/background_work.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
struct Counter {
    std::mutex mutex;
    std::condition_variable settled;
    long open = 0;
};

Counter& counter() {
    static Counter instance;
    return instance;
}
}  // namespace

void BackgroundWork::started() {
    Counter& c = counter();
    const std::lock_guard lock(c.mutex);
    ++c.open;
}

void BackgroundWork::answered() {
    Counter& c = counter();
    {
        const std::lock_guard lock(c.mutex);
        --c.open;
    }
    c.settled.notify_all();
}

bool BackgroundWork::waitUntilAnswered(std::chrono::milliseconds timeout) {
    Counter& c = counter();
    std::unique_lock lock(c.mutex);
    // The predicate absorbs spurious wakeups and returns at once when nothing is open; after a
    // timeout its last value is the result.
    return c.settled.wait_for(lock, timeout, [&] { return c.open <= 0; });
}

}  // namespace platform
