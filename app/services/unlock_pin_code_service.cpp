/*
 * Counts wrong PIN entries and refuses entry for a time once the limit is reached. Both compare
 * methods wait for the kept state, end a lock-out that has run out, compare, and pass the result
 * to counted(), which changes the count and saves it. A lock-out has two times: a stored wall
 * time, and a monotonic end that decides while the program runs. resumeLockout() derives the
 * second from the first after a start.
 */
#include "app/services/unlock_pin_code_service.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/services/time_service.h"
#include "app/utils/pin_set.h"
#include "platform/core/clock.h"
#include "platform/preferences/async_preferences.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
std::optional<qint64> unlockPinStoredInteger(const platform::ValueMap& stored, const char16_t* key) {
    const platform::Value* value = stored.find(QString::fromUtf16(key));
    return value ? value->asInteger() : std::nullopt;
}
}  // namespace

UnlockPinCodeService::UnlockPinCodeService(TimeService& time, const platform::Clock& clock,
                                           platform::AsyncPreferences& store)
    : time_(time), clock_(clock), store_(store) {
    // A QCoro task starts at once and runs on when its handle is dropped, so the read is under way
    // before the first entry.
    auto loading = load();
    (void)loading;
}

// Suspended coroutines hold their own share of this flag and look at it on resuming, before they
// touch a member.
UnlockPinCodeService::~UnlockPinCodeService() { *alive_ = false; }

QCoro::Task<void> UnlockPinCodeService::load() {
    if (loaded_) co_return;
    const std::shared_ptr<bool> alive = alive_;
    auto reading = store_.getAll(QSet<QString>{QString::fromUtf16(kWrongTriesKey), QString::fromUtf16(kLockedAtKey)});
    const auto stored = co_await std::move(reading);
    // The constructor's load and one started by a compare can overlap. The first to finish sets
    // the state; the later one must not overwrite tries counted since.
    if (!*alive || loaded_) co_return;
    loaded_ = true;
    // Kept values that cannot be read count as none: the next wrong PIN writes them anew.
    if (!stored) co_return;
    // Clamped before narrowing to int: a stored 7 becomes 3 and locks, a stored -1 becomes 0.
    wrongTries_ =
        int(std::clamp<qint64>(unlockPinStoredInteger(*stored, kWrongTriesKey).value_or(0), 0, kMaxWrongTries));
    lockedAtMillis_ = unlockPinStoredInteger(*stored, kLockedAtKey);
    // A lock time without a full count means nothing and is dropped.
    if (wrongTries_ < kMaxWrongTries) {
        lockedAtMillis_.reset();
        co_return;
    }
    resumeLockout();
}

void UnlockPinCodeService::resumeLockout() {
    const qint64 now = time_.now().millisecondsSinceEpoch();
    const qint64 lockout = std::chrono::milliseconds(kLockout).count();
    if (!lockedAtMillis_ || *lockedAtMillis_ > now) {
        lockedAtMillis_ = now;
        keep();
    }
    // Locked at 1,000,000 ms with now at 1,060,000 leaves 120,000 ms, so the end lies 120,000,000
    // µs ahead. When the time has passed already, 0 is left and the next settleLockout() clears
    // the lock.
    const qint64 left = std::clamp<qint64>(*lockedAtMillis_ + lockout - now, 0, lockout);
    lockEndsMonotonicMicros_ = clock_.monotonicMicros() + left * 1000;
}

void UnlockPinCodeService::settleLockout() {
    if (wrongTries_ < kMaxWrongTries || !lockEndsMonotonicMicros_) return;
    if (clock_.monotonicMicros() >= *lockEndsMonotonicMicros_) {
        wrongTries_ = 0;
        lockedAtMillis_.reset();
        lockEndsMonotonicMicros_.reset();
        keep();
    }
}

// Changes nothing: once the end has passed this says false, while wrongTries() stays at the limit
// until the next compare settles it.
bool UnlockPinCodeService::isLockedOut() const {
    if (wrongTries_ < kMaxWrongTries || !lockEndsMonotonicMicros_ || !lockedAtMillis_) return false;
    return clock_.monotonicMicros() < *lockEndsMonotonicMicros_;
}

std::optional<std::chrono::milliseconds> UnlockPinCodeService::lockoutLeft() const {
    if (!isLockedOut()) return std::nullopt;
    const qint64 micros = *lockEndsMonotonicMicros_ - clock_.monotonicMicros();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(micros));
}

std::optional<QDateTime> UnlockPinCodeService::lastTimePinEntered() const {
    if (!isLockedOut()) return std::nullopt;
    return TimestampExtensions::toDateTime(platform::Timestamp::fromMillisecondsSinceEpoch(*lockedAtMillis_));
}

void UnlockPinCodeService::keep() {
    // Both keys go in one change, so the count and its lock time are handed over together. A count
    // of 0 goes as none, which load() reads as 0 again.
    std::vector<platform::PreferenceFile::Change> changes{
        {QString::fromUtf16(kWrongTriesKey),
         wrongTries_ > 0 ? std::optional<platform::Value>(qint64(wrongTries_)) : std::nullopt},
        {QString::fromUtf16(kLockedAtKey),
         lockedAtMillis_ ? std::optional<platform::Value>(*lockedAtMillis_) : std::nullopt}};
    // Applied in memory at once and written on the next turn of the event loop (or at
    // quit); a failed write leaves the state as it was on disk.
    auto writing = store_.change(std::move(changes));
    (void)writing;
}

// False means the service was destroyed during the wait, and the caller must return without
// touching a member. A failed read still gives true.
QCoro::Task<bool> UnlockPinCodeService::loaded() {
    if (loaded_) co_return true;
    const std::shared_ptr<bool> alive = alive_;
    auto loading = load();
    co_await std::move(loading);
    co_return *alive;
}

QCoro::Task<bool> UnlockPinCodeService::compareUnlockPin(QString entered, std::optional<QString> expected) {
    auto loading = loaded();
    if (!co_await std::move(loading)) co_return false;
    // Must come before the limit check, or the first entry after a lock-out would still be
    // refused.
    settleLockout();
    if (wrongTries_ >= kMaxWrongTries) co_return false;
    if (!expected) co_return true;
    // An empty stored PIN takes only an empty entry; any other goes through the digests,
    // so the time taken says nothing about how much of it was right.
    const bool right = expected->isEmpty() ? entered.isEmpty() : PinSet({*expected}).accepts(entered);
    co_return counted(right);
}

QCoro::Task<bool> UnlockPinCodeService::compareUnlockPinBy(QString entered, Check check) {
    auto loading = loaded();
    if (!co_await std::move(loading)) co_return false;
    settleLockout();
    if (wrongTries_ >= kMaxWrongTries || !check) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    auto checking = check(std::move(entered));
    const platform::Expected<bool> right = co_await std::move(checking);
    // A failed check returns before counted(), so a lost connection costs no try.
    if (!*alive || !right) co_return false;
    // Entries checked at once count one after another: one that locked refuses the rest.
    settleLockout();
    // With two wrong tries kept and two entries under check, a first wrong answer makes three and
    // the second entry is refused even if it is right.
    if (wrongTries_ >= kMaxWrongTries) co_return false;
    co_return counted(*right);
}

// Callers have ruled out a full count already, so the increment below reaches the limit exactly
// once per lock-out.
bool UnlockPinCodeService::counted(bool right) {
    if (right) {
        if (wrongTries_ != 0) {
            wrongTries_ = 0;
            keep();
        }
        return true;
    }
    ++wrongTries_;
    // Both times are taken at the same moment: the wall time for the next start, the monotonic end
    // for this run.
    if (wrongTries_ == kMaxWrongTries) {
        lockedAtMillis_ = time_.now().millisecondsSinceEpoch();
        lockEndsMonotonicMicros_ = clock_.monotonicMicros() + std::chrono::microseconds(kLockout).count();
    }
    keep();
    return false;
}
