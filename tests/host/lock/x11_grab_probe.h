#pragma once

#include <QString>

#include <optional>

namespace host_testing {

// Another X11 client, on its own connection to the display in DISPLAY: it tries to take
// the keyboard and the pointer, the way any other program of the session would. Loaded at
// run time so only the tests that run under X11 need libxcb.
class X11GrabProbe {
public:
    X11GrabProbe();
    ~X11GrabProbe();
    X11GrabProbe(const X11GrabProbe&) = delete;
    X11GrabProbe& operator=(const X11GrabProbe&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // True when another client already holds the grab (the probe's own attempt failed);
    // a probe that got the grab lets it go at once. Nothing when the display cannot be asked.
    std::optional<bool> keyboardHeldElsewhere();
    std::optional<bool> pointerHeldElsewhere();
    // True once a window manager announced itself on the display's first screen.
    bool windowManagerRunning();

private:
    void* library_ = nullptr;
    void* connection_ = nullptr;
    unsigned root_ = 0;
};

}  // namespace host_testing
