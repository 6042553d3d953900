/*
 * Counts asks and misses per caller, and misses overall, in fixed windows, and refuses once a
 * count has reached its bound. With shared counts, admit passes the time and the bounds on to them
 * and leaves the local windows untouched. Otherwise it works under the mutex, renewing ended
 * windows before it checks and counts. isOver and makeRoom take no lock themselves, as admit calls
 * them with it held.
 */
#include "server/rules/key_read_limiter.h"

#include "platform/backend/key_read_counts.h"
#include "platform/core/clock.h"

#include <QDebug>

namespace server {

KeyReadLimiter::KeyReadLimiter(const platform::Clock& clock) : KeyReadLimiter(clock, Limits{}) {}

KeyReadLimiter::KeyReadLimiter(const platform::Clock& clock, Limits limits) : clock_(clock), limits_(limits) {}

KeyReadLimiter::KeyReadLimiter(const platform::Clock& clock, std::shared_ptr<platform::KeyReadCounts> shared)
    : KeyReadLimiter(clock, Limits{}, std::move(shared)) {}

KeyReadLimiter::KeyReadLimiter(const platform::Clock& clock, Limits limits,
                               std::shared_ptr<platform::KeyReadCounts> shared)
    : clock_(clock), limits_(limits), shared_(std::move(shared)) {}

KeyReadLimiter::~KeyReadLimiter() = default;

bool KeyReadLimiter::isOver(const Window& window, qint64 now) const {
    // The clock gives microseconds: by default 600 s become 600,000,000, so a window begun at 0
    // still runs at 599,999,999 and is over at 600,000,000.
    const qint64 length = std::chrono::duration_cast<std::chrono::microseconds>(limits_.window).count();
    // A clock set back ends the window too, or it could last far longer than its length.
    return now < window.startMicros || now - window.startMicros >= length;
}

void KeyReadLimiter::makeRoom(qint64 now) {
    for (auto it = callers_.begin(); it != callers_.end();) it = isOver(*it, now) ? callers_.erase(it) : std::next(it);
    if (callers_.size() < limits_.callersKept || callers_.isEmpty()) return;
    // Every window still runs: the oldest is the nearest to its end anyway, and the
    // shared bound on misses still holds whoever is forgotten.
    auto oldest = callers_.begin();
    for (auto it = callers_.begin(); it != callers_.end(); ++it)
        if (it->startMicros < oldest->startMicros) oldest = it;
    callers_.erase(oldest);
}

bool KeyReadLimiter::admit(const QString& caller, bool found) {
    const qint64 now = clock_.nowMicros();
    if (shared_) {
        const platform::KeyReadBounds bounds{
            limits_.missesPerCaller, limits_.asksPerCaller, limits_.missesOverall,
            std::chrono::duration_cast<std::chrono::microseconds>(limits_.window).count()};
        auto admitted = shared_->admit(caller, found, now, bounds);
        if (admitted) return *admitted;
        qWarning("A key read is refused: its count cannot be kept: %s", qPrintable(admitted.error().message));
        return false;
    }
    const std::lock_guard lock(mutex_);
    if (isOver(overall_, now)) overall_ = Window{now};
    auto entry = callers_.find(caller);
    if (entry == callers_.end()) {
        // Only a new caller meeting a full map pays for the sweep through all entries; room is
        // made before the insertion.
        if (callers_.size() >= limits_.callersKept) makeRoom(now);
        entry = callers_.insert(caller, Window{now});
    } else if (isOver(*entry, now)) {
        *entry = Window{now};
    }
    // Checked before counting: with a bound of 20 misses the twentieth is still admitted, and the
    // next ask is refused whether its key was found or not. A refusal leaves the counts as they
    // are.
    if (entry->misses >= limits_.missesPerCaller || entry->asks >= limits_.asksPerCaller ||
        overall_.misses >= limits_.missesOverall)
        return false;
    ++entry->asks;
    if (!found) {
        ++entry->misses;
        ++overall_.misses;
    }
    return true;
}

qsizetype KeyReadLimiter::callersTracked() const {
    const std::lock_guard lock(mutex_);
    return callers_.size();
}

}  // namespace server
