#pragma once

#include "platform/core/expected.h"

#include <QString>

namespace platform {

// The bounds of key reads per window (see server::KeyReadLimiter).
struct KeyReadBounds {
    int missesPerCaller = 0;
    int asksPerCaller = 0;
    int missesOverall = 0;
    qint64 windowMicros = 0;
};

// The counts of key reads kept where every server process over one database sees them,
// so N processes do not allow N times the bounds. Safe to call from any thread.
class KeyReadCounts {
public:
    virtual ~KeyReadCounts() = default;

    // Counts one ask by `caller` at `nowMicros` unless a bound is reached: true when it
    // is admitted (and counted), false when refused (not counted).
    virtual Expected<bool> admit(const QString& caller, bool found, qint64 nowMicros, const KeyReadBounds& bounds) = 0;
};

}  // namespace platform
