#pragma once

// The state of the computer that a tick reads: connectivity, whether the program's
// own window is in front and whether the screen is locked. Bound late by the service
// container; until then nothing is known, which reads as offline, in the background
// and unlocked.
class TrackingSignals {
public:
    virtual ~TrackingSignals() = default;
    virtual bool isOnline() const { return false; }
    virtual bool isForeground() const { return false; }
    virtual bool isScreenLocked() const { return false; }
};
