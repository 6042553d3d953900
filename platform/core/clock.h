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

    // The computer's own clock; lives as long as the program.
    static const Clock& system();
};

}  // namespace platform
