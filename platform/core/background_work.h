#pragma once

#include <chrono>

namespace platform {

// Counts the jobs handed to worker threads whose answers have not yet been posted
// back to the UI thread. Tests wait for it to settle before processing events, so
// that "process what is queued" includes what a worker is about to post; the program
// itself never waits on it.
class BackgroundWork {
public:
    // A job was handed to a worker.
    static void started();
    // Its answer is on the UI thread's queue (or it was dropped).
    static void answered();
    // Waits until every job handed over so far has been answered; false when `timeout`
    // passed first.
    static bool waitUntilAnswered(std::chrono::milliseconds timeout);
};

}  // namespace platform
