#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>

// The operating-system facilities that the method table hands its calls to. Each is a
// narrow interface so the table does not depend on how a facility is built; a facility
// that is missing leaves its methods answering "not implemented".

// A facility's answer to work that may finish later (D-Bus, a child process).
using FacilityDone = std::function<void(platform::Expected<void>)>;

// The screen lock: lock windows on every screen while `isLocked`.
class ScreenLockFacility {
public:
    virtual ~ScreenLockFacility() = default;
    virtual bool isLocked() const = 0;
    // Sets the state and applies it to the current screens.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Activates the program and raises its windows.
    virtual void bringToFront() = 0;
};

// Running and installed applications of the user, and this computer's identity.
class ApplicationsFacility {
public:
    virtual ~ApplicationsFacility() = default;
    // JSON array of the running applications' names.
    virtual QString runningAppsJson() = 0;
    // JSON array of the installed applications.
    virtual QString installedAppsJson() = 0;
    // Ends the user's own, unprotected processes of the application with this name.
    virtual platform::Expected<void> terminateByName(const QString& name) = 0;
    // This computer's platform id; empty when it cannot be read.
    virtual std::optional<QString> platformId() = 0;
};

// The web-rules file the browser extension reads.
class WebRulesFacility {
public:
    virtual ~WebRulesFacility() = default;
    // Writes the rules; the error's code is the channel's error code.
    virtual platform::Expected<void> setWebRules(const platform::Value& rules) = 0;
    virtual bool isExtensionInstalled() = 0;
};

// The agent that starts the program again when it ends.
class RelaunchFacility {
public:
    virtual ~RelaunchFacility() = default;
    virtual void install(const QString& label, FacilityDone done) = 0;
    virtual void remove(const QString& label, FacilityDone done) = 0;
};

// Power actions of the computer.
class PowerFacility {
public:
    enum class Action { PowerOff, Reboot, Suspend };
    virtual ~PowerFacility() = default;
    virtual void request(Action action, FacilityDone done) = 0;
};

// The facilities the program has; null where it has none.
struct HostFacilities {
    ScreenLockFacility* screenLock = nullptr;
    ApplicationsFacility* applications = nullptr;
    WebRulesFacility* webRules = nullptr;
    RelaunchFacility* relaunch = nullptr;
    PowerFacility* power = nullptr;
};
