#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {
class AsyncPreferences;
class Clock;
}  // namespace platform
class TimeService;

// Checks the PIN a parent types to unlock this computer against the device's PIN.
// Three wrong PINs lock entry for 3 minutes. The wrong tries and the lock-out are kept
// in the data folder's preferences, so quitting or restarting the program does not
// end a lock-out (nor clear the wrong tries that lead to one). While the program runs
// the 3 minutes are measured on the monotonic clock, so setting the computer's clock
// neither ends nor stretches them; across a restart the kept wall time tells what is
// left of them.
class UnlockPinCodeService {
public:
    static constexpr int kMaxWrongTries = 3;
    static constexpr std::chrono::seconds kLockout{180};
    static constexpr char16_t kWrongTriesKey[] = u"unlock_pin_wrong_tries";
    static constexpr char16_t kLockedAtKey[] = u"unlock_pin_locked_at";

    UnlockPinCodeService(TimeService& time, const platform::Clock& clock, platform::AsyncPreferences& store);
    ~UnlockPinCodeService();
    UnlockPinCodeService(const UnlockPinCodeService&) = delete;
    UnlockPinCodeService& operator=(const UnlockPinCodeService&) = delete;

    // Whether the entry is accepted: never while locked out; any entry when the device
    // has no PIN; else only the exact PIN (an empty stored PIN takes only an empty
    // entry), compared in constant time. A right PIN clears the wrong tries.
    QCoro::Task<bool> compareUnlockPin(QString entered, std::optional<QString> expected);
    // The same count and lock-out, with `check` telling whether the entry is the PIN
    // (the back end compares: the App never holds the device's PIN). A check that fails
    // refuses the entry without counting it.
    using Check = std::function<QCoro::Task<platform::Expected<bool>>(QString entered)>;
    QCoro::Task<bool> compareUnlockPinBy(QString entered, Check check);

    // When the third wrong PIN was entered (family zone), while the lock-out lasts.
    std::optional<QDateTime> lastTimePinEntered() const;
    // What is left of the lock-out, on the monotonic clock (a moved wall clock changes
    // nothing); none when entry is not locked.
    std::optional<std::chrono::milliseconds> lockoutLeft() const;
    int wrongTries() const { return wrongTries_; }
    bool isLockedOut() const;

    // Reads the kept state; the first compare waits for it. Runs once.
    QCoro::Task<void> load();

private:
    // Ends a lock-out whose 3 minutes have passed.
    void settleLockout();
    // Starts the lock-out's monotonic count from its kept wall time: what is left of
    // the 3 minutes, never more (a time after now means the clock was set back: it is
    // dated now).
    void resumeLockout();
    void keep();
    // Counts a compared entry: a right one clears the wrong tries, a wrong one adds one.
    bool counted(bool right);
    QCoro::Task<bool> loaded();

    TimeService& time_;
    const platform::Clock& clock_;
    platform::AsyncPreferences& store_;
    int wrongTries_ = 0;
    std::optional<qint64> lockedAtMillis_;           // wall time, kept for the next start
    std::optional<qint64> lockEndsMonotonicMicros_;  // while the program runs
    bool loaded_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
