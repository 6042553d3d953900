#pragma once

#include "platform/core/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <chrono>

namespace testing_support {

// A clock for the back end that moves only when the test says so. Time passing
// (`advance`) moves the wall clock and the monotonic reading together; setting the
// wall clock (`set`, `setMicros`, `stepWall`, or `advance` by a negative step) moves
// the wall clock only, as setting a computer's clock does.
class ManualClock : public platform::Clock {
public:
    explicit ManualClock(const QDateTime& start) : micros_(start.toMSecsSinceEpoch() * 1000) {}

    qint64 nowMicros() const override { return micros_; }
    qint64 monotonicMicros() const override { return monotonic_; }

    void set(const QDateTime& at) { micros_ = at.toMSecsSinceEpoch() * 1000; }
    void setMicros(qint64 micros) { micros_ = micros; }
    void stepWall(std::chrono::microseconds by) { micros_ += by.count(); }
    void advance(std::chrono::microseconds by) {
        micros_ += by.count();
        if (by.count() > 0) monotonic_ += by.count();
    }
    qint64 micros() const { return micros_; }

private:
    // Storage may stamp from a worker thread.
    std::atomic<qint64> micros_;
    // An arbitrary start, unrelated to the wall clock.
    std::atomic<qint64> monotonic_{7'000'000'000};
};

}  // namespace testing_support
