#pragma once

#include "platform/core/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <chrono>

namespace testing_support {

// A clock for the back end that moves only when the test says so.
class ManualClock : public platform::Clock {
public:
    explicit ManualClock(const QDateTime& start) : micros_(start.toMSecsSinceEpoch() * 1000) {}

    qint64 nowMicros() const override { return micros_; }

    void set(const QDateTime& at) { micros_ = at.toMSecsSinceEpoch() * 1000; }
    void setMicros(qint64 micros) { micros_ = micros; }
    void advance(std::chrono::microseconds by) { micros_ += by.count(); }
    qint64 micros() const { return micros_; }

private:
    // Storage may stamp from a worker thread.
    std::atomic<qint64> micros_;
};

}  // namespace testing_support
