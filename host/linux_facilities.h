/*
 * Gathers the Linux implementations in one object that owns them all. The interfaces are inherited
 * privately, so callers reach them through the pointers from facilities(), and calls then pass to
 * the member that does the work. Lock calls change state held in lock_, which lockScreen() also
 * exposes for what the narrow interface leaves out, such as keepStateIn() and standDown().
 */
#pragma once

#include "host/apps/apps_repository.h"
#include "host/apps/device_identity.h"
#include "host/apps/process_terminator.h"
#include "host/host_facilities.h"
#include "host/lock/lock_screen_service.h"
#include "host/power/power_actions.h"
#include "host/relaunch/relaunch_agent.h"
#include "host/web_rules/vantorel_bridge.h"

#include <QDBusConnection>

class QWidget;

namespace platform {
class Clock;
}

// The program's own facilities on Linux, each behind the narrow interface the method
// table calls: the screen lock, the user's applications, the web-rules file, the
// relaunch unit and logind's power actions.
class LinuxFacilities : private ScreenLockFacility,
                        private ApplicationsFacility,
                        private WebRulesFacility,
                        private RelaunchFacility,
                        private PowerFacility {
public:
    struct Places {
        QString sharedFolder = VantorelBridge::defaultSharedFolder();
        QString configFolder = RelaunchAgent::defaultConfigFolder();
        // Has no default, unlike the folders around it, so the caller must fill it in.
        QString programPath;
        // The data folder the program was told to use, if any: the relaunch unit uses it too.
        std::optional<QString> dataFolder;
        QString buildEnvironment = QStringLiteral("prod");
        QStringList applicationFolders = DesktopEntries::applicationFolders();
    };

    // `mainWindow` and `clock` must outlive this object: the lock service keeps references to both
    // and uses the window again in its destructor.
    LinuxFacilities(QWidget& mainWindow, const platform::Clock& clock, QDBusConnection systemBus,
                    QDBusConnection sessionBus, Places places);

    // The pointers lead into this object and are valid only as long as it lives.
    HostFacilities facilities();
    LockScreenService& lockScreen() { return lock_; }

private:
    // The requested state, which can be true while nothing is covered, for example before a
    // restored lock is applied or after standDown().
    bool isLocked() const override { return lock_.isLocked(); }
    void lock() override;
    void unlock() override;
    void bringToFront() override { lock_.bringToFront(); }

    QString runningAppsJson() override { return apps_.runningApps(); }
    QString installedAppsJson() override { return apps_.installedApps(); }
    platform::Expected<void> terminateByName(const QString& name) override { return apps_.terminateRunningApp(name); }
    std::optional<QString> platformId() override { return DeviceIdentity::readPlatformUuid(); }

    platform::Expected<void> setWebRules(const platform::Value& rules) override { return webRules_.setWebRules(rules); }
    bool isExtensionInstalled() override { return webRules_.isVantorelInstalled(); }

    // Finishes at once: `done` runs before install() returns, so it must not be empty and the
    // caller must be ready for it by then. The same goes for remove().
    void install(const QString& label, FacilityDone done) override { done(relaunch_.install(label)); }
    void remove(const QString& label, FacilityDone done) override { done(relaunch_.remove(label)); }

    void request(PowerFacility::Action action, FacilityDone done) override;

    LockScreenService lock_;
    // Stays declared before apps_, whose constructor is given it: members are built in the order
    // of declaration, whatever the initializer list says.
    ProcessTerminator terminator_;
    AppsRepository apps_;
    VantorelBridge webRules_;
    RelaunchAgent relaunch_;
    PowerActions power_;
};
