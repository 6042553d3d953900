#pragma once

#include "platform/value/value.h"

#include <functional>
#include <optional>

namespace platform {
class Clock;
}

// Wrong PINs in a row on this computer, one record for every pad: from the 4th the pads
// lock for (count − 3) minutes. Only a right PIN ends the count: neither a lock that
// ran out, nor closing a pad, nor a restart gives fresh tries. The record ("time": the end of the lock, "attemptCount")
// is kept in the preferences, so a restart does not end a lock; while the program runs
// the lock is timed on the monotonic clock, so setting the computer's clock forward (or
// back) neither ends nor stretches it.
class PinLock {
public:
    struct Record {
        std::function<std::optional<platform::ValueMap>()> read;
        std::function<void(const std::optional<platform::ValueMap>&)> write;
    };
    struct State {
        int attemptCount = 0;
        bool locked = false;
        qint64 secondsLeft = 0;
    };

    static constexpr int kFirstLockedAttempt = 4;
    static constexpr int kFirstNoticeAttempt = 5;
    // Where the count stops rising (a lock of about 16 hours).
    static constexpr int kMaxAttemptCount = 1000;

    PinLock(const platform::Clock& clock, Record record);

    // What a pad opened now starts with: the kept count, and the lock that is still
    // running.
    State open() const;
    // A refused PIN after `attemptCount` earlier ones: the record and the lock it starts.
    State refused(int attemptCount);
    // A right PIN: the record goes.
    void accepted();
    // The seconds left of the running lock now (whole, the fraction dropped); below 0
    // when none runs.
    qint64 secondsLeft() const;

    // The stored form of "time" (left to this program: ISO text with milliseconds).
    static QString timeText(qint64 millisSinceEpoch);
    static std::optional<qint64> parseTime(const QString& text);

private:
    int storedCount() const;

    const platform::Clock& clock_;
    Record record_;
};
