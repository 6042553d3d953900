/*
 * Reads the time from a replaceable source held in the current process state, or from the system
 * clock when none is set. Milliseconds and date-times derive from nowMicros(), so one replacement
 * changes them all.
 */
#include "app/utils/device_clock.h"

#include "app/utils/process_state.h"
#include "platform/core/clock.h"

namespace {
struct ClockSource {
    std::function<qint64()> micros;  // none: the system clock
};
std::function<qint64()>& source() { return ProcessState::current().get<ClockSource>().micros; }
}  // namespace

qint64 DeviceClock::nowMicros() {
    if (const auto& fn = source()) return fn();
    return platform::Clock::system().nowMicros();
}

qint64 DeviceClock::nowMillis() {
    // Example: -1500 gives -(2499 / 1000) = -2, where plain division would give -1.
    const qint64 micros = nowMicros();
    // Rounded down, also before the epoch.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QDateTime DeviceClock::now() { return QDateTime::fromMSecsSinceEpoch(nowMillis()); }

void DeviceClock::use(std::function<qint64()> micros) { source() = std::move(micros); }

DeviceClock::Override::Override(std::function<qint64()> micros) : previous_(std::move(source())) {
    source() = std::move(micros);
}

DeviceClock::Override::~Override() { source() = std::move(previous_); }
