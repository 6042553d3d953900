#pragma once

#include "platform/value/value.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AppsSupervisionHost;
class ApplicationService;
class DesktopService;
class DeviceService;
class GlobalDataHolder;
class LocalNotificationService;
class LogService;
class SelectedDependenciesService;
class WebRules;

// Enforces the current mode's application lists on this computer and keeps the device
// record in step with it: every 6 s it stops the running applications that the lists
// forbid (with one notice), every 30 min it uploads the installed applications, every
// 15 min it records whether the browser extension is installed. The lists come from
// the tracking tick; the supervisor knows nothing of modes or sessions.
//
// It never asks to stop this program, its host or the desktop session, whatever the
// lists say: an allowed list that forgets them must not end the program that enforces
// it or the child's whole session.
class MacOsAppsBlockerService {
public:
    static constexpr std::chrono::seconds kSupervisionPeriod{6};
    static constexpr std::chrono::minutes kInstalledAppsPeriod{30};
    static constexpr std::chrono::minutes kVantorelStatePeriod{15};
    static constexpr std::chrono::seconds kNoDeviceRetry{20};
    // The device field that says whether the browser extension is installed.
    static constexpr char16_t kVantorelInstalledField[] = u"desktopData.vantorelInstalled";

    // Starts both syncs (installed applications, then the extension state); supervision
    // starts with `startAppsBlocker`. The host is reached through the desktop service's
    // native bridge, the notice goes through the local notifications.
    MacOsAppsBlockerService(DesktopService& desktop, LogService& log, LocalNotificationService& notifications,
                            ApplicationService& applications, GlobalDataHolder& globalDataHolder,
                            SelectedDependenciesService& stateHub, DeviceService& devices);
    // The same over a host of the caller's.
    MacOsAppsBlockerService(AppsSupervisionHost& host, LogService& log, ApplicationService& applications,
                            GlobalDataHolder& globalDataHolder, SelectedDependenciesService& stateHub,
                            DeviceService& devices);
    ~MacOsAppsBlockerService();
    MacOsAppsBlockerService(const MacOsAppsBlockerService&) = delete;
    MacOsAppsBlockerService& operator=(const MacOsAppsBlockerService&) = delete;

    // Replaces both lists; a list not given becomes empty.
    void restrictedApps(QStringList allowed = {}, QStringList blocked = {});
    const QStringList& allowedApps() const { return allowed_; }
    const QStringList& blockedApps() const { return blocked_; }

    // Hands the rules to the host; nobody waits.
    void setWebRules(const WebRules& rules);

    // One pass at once, then one every 6 s.
    void startAppsBlocker();
    // A sync at once, then every 30 min (installed applications) or 15 min (extension).
    void startSyncInstalledApps();
    void startSyncVantorelState();

    // The periodic work, each run by its timer (tests call them directly).
    // One supervision pass: a pass still waiting for the host makes this one skip, so
    // a slow host never gets the same application stopped twice.
    QCoro::Task<void> superviseApps();
    QCoro::Task<void> syncInstalledApps();
    QCoro::Task<void> syncVantorelState();

    // The running names that the lists forbid, in the host's order: blocked when the
    // blocked list holds the name or the allowed list is set and does not; never a
    // protected name.
    static QStringList blockedAmong(const QStringList& running, const QStringList& allowed, const QStringList& blocked);
    // This program, its host and the desktop session's own processes (compared without
    // regard to letter case).
    static bool isProtected(const QString& name);
    // "Mail,Safari are blocked".
    static QString blockedNoticeBody(const QStringList& names);

    bool isSupervising() const { return supervisionTimer_.isActive(); }
    bool installedAppsRetryPending() const { return installedAppsRetry_.isActive(); }
    bool vantorelStateRetryPending() const { return vantorelRetry_.isActive(); }
    std::chrono::milliseconds installedAppsInterval() const { return installedAppsTimer_.intervalAsDuration(); }

private:
    // `host`, or the one it owns when none is given.
    MacOsAppsBlockerService(std::unique_ptr<AppsSupervisionHost> ownHost, AppsSupervisionHost* host, LogService& log,
                            ApplicationService& applications, GlobalDataHolder& globalDataHolder,
                            SelectedDependenciesService& stateHub, DeviceService& devices);
    QString selectedAccountId() const;

    std::unique_ptr<AppsSupervisionHost> ownHost_;  // the program's own host, when it made it
    AppsSupervisionHost& host_;
    LogService& log_;
    ApplicationService& applications_;
    GlobalDataHolder& globalDataHolder_;
    SelectedDependenciesService& stateHub_;
    DeviceService& devices_;

    QStringList allowed_;
    QStringList blocked_;
    std::optional<platform::ValueMap> lastVantorelState_;
    bool passRunning_ = false;

    QTimer supervisionTimer_;
    QTimer installedAppsTimer_;
    QTimer vantorelTimer_;
    QTimer installedAppsRetry_;
    QTimer vantorelRetry_;
    // Tells a coroutine that resumes after the service is gone to stop.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
