#pragma once

// The one signal a run shares with its steps: set once, read at the points where a step
// may stop.
class CancelToken {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};
