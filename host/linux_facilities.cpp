/*
 * Hands one set of places out to the facility objects and carries out the interface calls that
 * need more than a plain forward.
 */
#include "host/linux_facilities.h"

LinuxFacilities::LinuxFacilities(QWidget& mainWindow, const platform::Clock& clock, QDBusConnection systemBus,
                                 QDBusConnection sessionBus, Places places)
    : lock_(mainWindow, clock),
      terminator_(clock),
      apps_(terminator_, places.applicationFolders),
      webRules_(clock, places.sharedFolder, sessionBus, places.buildEnvironment, places.applicationFolders),
      relaunch_(sessionBus, places.configFolder, places.programPath, places.dataFolder),
      power_(systemBus) {}

HostFacilities LinuxFacilities::facilities() {
    return {static_cast<ScreenLockFacility*>(this), static_cast<ApplicationsFacility*>(this),
            static_cast<WebRulesFacility*>(this), static_cast<RelaunchFacility*>(this),
            static_cast<PowerFacility*>(this)};
}

void LinuxFacilities::lock() {
    // The state goes first: LockScreenService grabs keyboard and mouse only while isLocked() is
    // true, and setLocked() also writes the state down if a state file is kept. Called alone,
    // lock() would cover the screens without the grabs.
    lock_.setLocked(true);
    lock_.lock();
}

void LinuxFacilities::unlock() {
    lock_.setLocked(false);
    lock_.unlock();
}

void LinuxFacilities::request(PowerFacility::Action action, FacilityDone done) {
    // The two enums are separate types, so each action is mapped by name; Suspend is what remains
    // after the other two.
    const auto logindAction = action == PowerFacility::Action::PowerOff ? PowerActions::Action::PowerOff
                              : action == PowerFacility::Action::Reboot ? PowerActions::Action::Reboot
                                                                        : PowerActions::Action::Suspend;
    power_.request(logindAction, std::move(done));
}
