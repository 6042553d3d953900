#pragma once

#include <QDateTime>

namespace platform {

// Where the present instant comes from. The back end (document store, storage,
// sinks) and the App's time service read the one clock they are given, so a test
// that moves its clock moves server timestamps, expiry and the App's "now" together.
class Clock {
public:
    virtual ~Clock() = default;

    // Microseconds since the epoch.
    virtual qint64 nowMicros() const = 0;

    // Whole milliseconds since the epoch, rounded down (also before the epoch).
    qint64 nowMillis() const;
    // The present instant in UTC, to the millisecond.
    QDateTime now() const;

    // Microseconds from an arbitrary start on a clock that only moves forward with real
    // time: setting the wall clock (by hand or by a correction) does not move it. What
    // is charged or guards someone (a tick's elapsed time, a lock-out) is measured here,
    // never as the difference of two wall times. The computer's monotonic clock unless
    // a clock replaces it.
    virtual qint64 monotonicMicros() const;

    // The computer's own clock; lives as long as the program.
    static const Clock& system();
};

}  // namespace platform
