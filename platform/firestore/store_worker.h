#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace platform::firestore {

// One thread that runs the store's jobs one at a time, in the order they were handed
// over (a serial queue, as the hosted store's clients keep theirs): the only thread
// that touches the file. Answers go back by each job posting to the UI thread.
class StoreWorker {
public:
    StoreWorker();
    ~StoreWorker();

    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;

    // Runs `job` on the worker after every job handed over before it.
    void post(std::function<void()> job);

    // Runs the jobs already handed over, then ends the thread, waiting for it: the one
    // wait on the worker, at shutdown. Later posts are dropped.
    void stop();

private:
    QThread thread_;
    std::unique_ptr<QObject> context_;  // lives on the worker thread; queued calls run in order
    std::atomic<bool> stopped_ = false;  // read by posts from the worker itself
};

}  // namespace platform::firestore
