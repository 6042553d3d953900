#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {
class Clock;
class KeyReadCounts;
}

namespace server {

// Bounds how often documents whose key is their only secret (the sign-in hand-off,
// whose pairing codes are short enough to be found by trying them in turn) may be
// asked for. Each caller may ask for a few keys that name no document, and for a
// bounded number of keys in all, per window; all callers together may miss a bounded
// number of times per window, so many identities do not add up to an unbounded search.
// Once a bound is reached, every ask of that caller (or, for the shared bound, of
// everyone) is refused until its window ends, found or not, so a refusal tells
// nothing about which keys exist. Safe to call from any thread; memory stays within
// `callersKept` callers, the oldest windows going first.
//
// Server processes over one database count in it instead (`shared`), so that N
// processes do not allow N times the bounds; when it cannot be reached, asks are
// refused rather than let through uncounted.
class KeyReadLimiter {
public:
    struct Limits {
        int missesPerCaller = 20;
        int asksPerCaller = 200;
        int missesOverall = 5000;
        std::chrono::seconds window{600};
        qsizetype callersKept = 10000;
    };

    explicit KeyReadLimiter(const platform::Clock& clock);
    KeyReadLimiter(const platform::Clock& clock, Limits limits);
    KeyReadLimiter(const platform::Clock& clock, std::shared_ptr<platform::KeyReadCounts> shared);
    KeyReadLimiter(const platform::Clock& clock, Limits limits, std::shared_ptr<platform::KeyReadCounts> shared);
    ~KeyReadLimiter();

    // Counts one ask by `caller` (an identity's own key; callers without one share
    // theirs) for a key that `found` a document or not; false when it is refused, which
    // is not counted.
    bool admit(const QString& caller, bool found);

    qsizetype callersTracked() const;

private:
    struct Window {
        qint64 startMicros = 0;
        int asks = 0;
        int misses = 0;
    };

    bool isOver(const Window& window, qint64 now) const;
    void makeRoom(qint64 now);

    const platform::Clock& clock_;
    const Limits limits_;
    const std::shared_ptr<platform::KeyReadCounts> shared_;
    mutable std::mutex mutex_;
    QHash<QString, Window> callers_;
    Window overall_;
};

}  // namespace server
