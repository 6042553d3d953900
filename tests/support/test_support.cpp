#include "tests/support/test_support.h"

#include "platform/core/background_work.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

namespace testing_support {

namespace {
// What worker threads (the document store's) are about to post counts as queued: a
// turn first waits for their answers. Bounded, so a lost answer fails a test instead
// of hanging it.
void awaitWorkers() { platform::BackgroundWork::waitUntilAnswered(std::chrono::seconds(30)); }
}  // namespace

bool processEventsUntil(const std::function<bool()>& condition, int maxTurns) {
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (condition()) return true;
        awaitWorkers();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return condition();
}

void drainEvents() {
    for (int turn = 0; turn < 20; ++turn) {
        awaitWorkers();
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace testing_support
