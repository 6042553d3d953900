/*
 * Derives milliseconds and a UTC date from a clock's microseconds, and supplies the system's wall
 * clock and steady clock.
 */
#include "platform/core/clock.h"

#include <chrono>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

qint64 Clock::nowMillis() const {
    const qint64 micros = nowMicros();
    // Integer division truncates toward zero, so negatives are rounded by hand: -1500 gives
    // -((1500 + 999) / 1000) = -2, not -1.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

qint64 Clock::monotonicMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QDateTime Clock::now() const { return QDateTime::fromMSecsSinceEpoch(nowMillis(), Qt::UTC); }

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

}  // namespace platform
