#include "tests/support/test_support.h"

#include "platform/core/background_work.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace testing_support {

namespace {
// What worker threads (the document store's) are about to post counts as queued: a
// pass first waits for their answers, no longer than the deadline.
bool awaitWorkers(const QDeadlineTimer& deadline) {
    const auto left = std::max<qint64>(deadline.remainingTime(), 0);
    return platform::BackgroundWork::waitUntilAnswered(std::chrono::milliseconds(left));
}

// Counts every event delivered on this thread while it lives: an application-wide
// filter sees them all, posted ones, timers and sockets alike.
class DeliveredEvents : public QObject {
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    DeliveredEvents(const DeliveredEvents&) = delete;
    DeliveredEvents& operator=(const DeliveredEvents&) = delete;

    // The events delivered since the last call.
    long take() { return std::exchange(count_, 0); }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++count_;
        return false;
    }

private:
    long count_ = 0;
};

// One pass over what is ready now; true when it delivered anything.
bool processReady(DeliveredEvents& delivered, const QDeadlineTimer& deadline) {
    const bool settled = awaitWorkers(deadline);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    const bool dispatched = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    return delivered.take() > 0 || dispatched || !settled;
}

// Waits up to a few milliseconds for the next event and handles it.
void awaitNextEvent(const QDeadlineTimer& deadline) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::clamp<qint64>(deadline.remainingTime(), 0, 5));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
}  // namespace

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    DeliveredEvents delivered;
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        if (!processReady(delivered, deadline) && !condition()) awaitNextEvent(deadline);
    }
    return true;
}

void drainEvents() {
    const QDeadlineTimer deadline(kEventWaitLimit);
    DeliveredEvents delivered;
    // Two quiet passes in a row: the second sees what the first one's last event queued.
    int quiet = 0;
    while (quiet < 2 && !deadline.hasExpired()) quiet = processReady(delivered, deadline) ? 0 : quiet + 1;
}

}  // namespace testing_support
