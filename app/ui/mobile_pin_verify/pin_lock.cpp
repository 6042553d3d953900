#include "app/ui/mobile_pin_verify/pin_lock.h"

#include "app/utils/process_state.h"
#include "platform/core/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The running lock of this program, shared by every pad: when it ends on the monotonic
// clock and the count that started it. Absent until a pad of this run locked or read a
// lock from the record.
struct PinLockRun {
    std::optional<qint64> endsMonotonicMicros;
    int attemptCount = 0;
};
PinLockRun& pinLockRun() { return ProcessState::current().get<PinLockRun>(); }

constexpr qint64 kPinLockMicrosPerSecond = 1'000'000;
qint64 pinLockLengthSeconds(int attemptCount) { return qint64(attemptCount - 3) * 60; }
}  // namespace

PinLock::PinLock(const platform::Clock& clock, Record record) : clock_(clock), record_(std::move(record)) {}

QString PinLock::timeText(qint64 millisSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

std::optional<qint64> PinLock::parseTime(const QString& text) {
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

qint64 PinLock::secondsLeft() const {
    const PinLockRun& run = pinLockRun();
    if (!run.endsMonotonicMicros) return -1;
    const qint64 left = *run.endsMonotonicMicros - clock_.monotonicMicros();
    return left > 0 ? left / kPinLockMicrosPerSecond : -1;
}

int PinLock::storedCount() const {
    const std::optional<platform::ValueMap> stored = record_.read ? record_.read() : std::nullopt;
    const platform::Value* count = stored ? stored->find(u"attemptCount"_s) : nullptr;
    return int(std::clamp<qint64>(count ? count->asInteger().value_or(0) : 0, 0, kMaxAttemptCount));
}

PinLock::State PinLock::open() const {
    // The count goes on from the record whether or not a lock runs: closing and opening
    // a pad again (or restarting the program) gives no fresh tries.
    const int attempts = storedCount();
    PinLockRun& run = pinLockRun();
    if (!run.endsMonotonicMicros) {
        // The first pad of this run: a lock kept from before the restart lasts what is
        // left of it by the stored time, never longer than its count allows (a stored
        // end far ahead means the clock was set back since).
        const std::optional<platform::ValueMap> stored = record_.read ? record_.read() : std::nullopt;
        const platform::Value* time = stored ? stored->find(u"time"_s) : nullptr;
        const std::optional<qint64> ends = time && time->asText() ? parseTime(*time->asText()) : std::nullopt;
        if (!ends || attempts < kFirstLockedAttempt) return {.attemptCount = attempts};
        const qint64 leftMillis = std::min(*ends - clock_.nowMillis(), pinLockLengthSeconds(attempts) * 1000);
        if (leftMillis <= 0) return {.attemptCount = attempts};
        run.endsMonotonicMicros = clock_.monotonicMicros() + leftMillis * 1000;
        run.attemptCount = attempts;
    }
    const qint64 left = secondsLeft();
    if (left < 0) return {.attemptCount = attempts};
    return {.attemptCount = std::max(attempts, run.attemptCount), .locked = true, .secondsLeft = left};
}

PinLock::State PinLock::refused(int attemptCount) {
    // Another pad of this computer may have counted since this one opened.
    const int count = std::min(std::max(attemptCount, storedCount()), kMaxAttemptCount - 1) + 1;
    const qint64 lockSeconds = pinLockLengthSeconds(count);
    if (record_.write)
        record_.write(platform::ValueMap{{u"time"_s, timeText(clock_.nowMillis() + lockSeconds * 1000)},
                                         {u"attemptCount"_s, qint64(count)}});
    if (count < kFirstLockedAttempt) return {.attemptCount = count};
    PinLockRun& run = pinLockRun();
    run.endsMonotonicMicros = clock_.monotonicMicros() + lockSeconds * kPinLockMicrosPerSecond;
    run.attemptCount = count;
    return {.attemptCount = count, .locked = true, .secondsLeft = lockSeconds};
}

void PinLock::accepted() {
    if (record_.write) record_.write(std::nullopt);
    pinLockRun() = {};
}
