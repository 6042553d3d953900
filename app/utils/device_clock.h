#pragma once

#include <QDateTime>

#include <functional>

// The computer's own clock. Everything that needs "now" reads it through here (the
// corrected clock adds the server's offset on top), so tests can replace it.
class DeviceClock {
public:
    // Microseconds since the epoch.
    static qint64 nowMicros();
    // Whole milliseconds since the epoch (rounded down).
    static qint64 nowMillis();
    // The present instant in the device's own time zone.
    static QDateTime now();

    // Reads that clock from now on (the program's start: the back end's clock).
    static void use(std::function<qint64()> micros);

    // Replaces the clock for as long as it lives (tests); nested overrides restore
    // the previous one.
    class Override {
    public:
        explicit Override(std::function<qint64()> micros);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        std::function<qint64()> previous_;
    };
};
