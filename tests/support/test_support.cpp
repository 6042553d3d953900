#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace testing_support {

bool processEventsUntil(const std::function<bool()>& condition, int maxTurns) {
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (condition()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return condition();
}

void drainEvents() {
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace testing_support
