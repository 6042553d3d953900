/*
 * Compares the running applications with an allowed and a blocked list, asks the host to end the
 * forbidden ones, and reports installed applications and the extension's state for the selected
 * device. Three repeating timers drive three coroutines, and two single-shot timers try the
 * reports again while no device is selected. Each coroutine waits for the host, then checks the
 * shared alive_ flag before it touches the service again. The lists set by restrictedApps are the
 * only input of supervision, which stays idle while both are empty.
 */
#include "app/services/mac_os_apps_blocker_service.h"

#include "app/model/desktop_application.h"
#include "app/model/device.h"
#include "app/model/web_rules.h"
#include "app/services/application_service.h"
#include "app/services/apps_supervision_host.h"
#include "app/services/desktop_apps_supervision_host.h"
#include "app/services/device_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QSet>

#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// This program and the processes that make up the desktop session, on the Mac and on
// the Linux desktops the host runs under. Stopping one of them would end enforcement
// itself or the child's whole session, so no list can block them.
const QSet<QString>& appsBlockerProtectedNames() {
    // Built on first use and then shared. Entries must be in lower case, because isProtected
    // lowers the name before looking it up.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        // The lookup matches whole names, not parts, so each spelling a process may appear under
        // needs its own entry, as with the two forms of gnome shell.
        for (const char16_t* name : {u"kestrova",
                                     u"finder",
                                     u"dock",
                                     u"loginwindow",
                                     u"systemuiserver",
                                     u"windowserver",
                                     u"gnome-shell",
                                     u"gnome shell",
                                     u"gnome-session-binary",
                                     u"plasmashell",
                                     u"kwin_x11",
                                     u"kwin_wayland",
                                     u"ksmserver",
                                     u"xorg",
                                     u"xwayland",
                                     u"xfce4-session",
                                     u"xfwm4",
                                     u"xfce4-panel",
                                     u"cinnamon",
                                     u"cinnamon-session",
                                     u"mate-session",
                                     u"marco",
                                     u"lxsession",
                                     u"lxqt-session",
                                     u"openbox",
                                     u"mutter",
                                     u"weston",
                                     u"sway",
                                     u"i3",
                                     u"systemd",
                                     u"dbus-daemon",
                                     u"dbus-broker",
                                     u"pipewire",
                                     u"pulseaudio",
                                     u"gdm",
                                     u"sddm",
                                     u"lightdm"})
            set.insert(QString::fromUtf16(name));
        return set;
    }();
    return names;
}

// The names of a JSON array's texts; anything else in it is left out.
platform::Expected<QStringList> appsBlockerNamesOf(const QString& json) {
    // Text that cannot be parsed, or that is not an array, is an error, while a wrong item is
    // merely skipped: ["Mail", 3, "Safari"] gives Mail and Safari.
    auto parsed = platform::parseJson(json.toUtf8());
    if (!parsed) return parsed.error();
    const platform::ValueList* list = parsed->asList();
    if (!list) return platform::Error{u"FormatException"_s, u"The running applications are not a JSON array"_s};
    QStringList names;
    for (const platform::Value& entry : *list)
        if (const QString* name = entry.asText()) names.append(*name);
    return names;
}

QString appsBlockerListText(const QStringList& names) { return u"["_s + names.join(u", "_s) + u"]"_s; }

}  // namespace

// Creates a host for the service to own and passes null as the outside one.
MacOsAppsBlockerService::MacOsAppsBlockerService(DesktopService& desktop, LogService& log,
                                                 LocalNotificationService& notifications,
                                                 ApplicationService& applications, GlobalDataHolder& globalDataHolder,
                                                 SelectedDependenciesService& stateHub, DeviceService& devices)
    : MacOsAppsBlockerService(std::make_unique<DesktopAppsSupervisionHost>(desktop, notifications), nullptr, log,
                              applications, globalDataHolder, stateHub, devices) {}

// The caller keeps ownership of this host and must keep it alive as long as the service, which
// holds only a reference.
MacOsAppsBlockerService::MacOsAppsBlockerService(AppsSupervisionHost& host, LogService& log,
                                                 ApplicationService& applications, GlobalDataHolder& globalDataHolder,
                                                 SelectedDependenciesService& stateHub, DeviceService& devices)
    : MacOsAppsBlockerService(nullptr, &host, log, applications, globalDataHolder, stateHub, devices) {}

// Exactly one of the two hosts is given. Members are initialized in the order of their
// declaration, so ownHost_ has to stay declared before host_, which may refer to the object it
// holds.
MacOsAppsBlockerService::MacOsAppsBlockerService(std::unique_ptr<AppsSupervisionHost> ownHost,
                                                 AppsSupervisionHost* host, LogService& log,
                                                 ApplicationService& applications, GlobalDataHolder& globalDataHolder,
                                                 SelectedDependenciesService& stateHub, DeviceService& devices)
    : ownHost_(std::move(ownHost)),
      host_(host ? *host : *ownHost_),
      log_(log),
      applications_(applications),
      globalDataHolder_(globalDataHolder),
      stateHub_(stateHub),
      devices_(devices) {
    supervisionTimer_.setInterval(kSupervisionPeriod);
    installedAppsTimer_.setInterval(kInstalledAppsPeriod);
    vantorelTimer_.setInterval(kVantorelStatePeriod);
    // The retry timers fire once per start. A sync that still finds no device starts its timer
    // again, so the attempts go on every 20 seconds until one is selected.
    for (QTimer* retry : {&installedAppsRetry_, &vantorelRetry_}) {
        retry->setSingleShot(true);
        retry->setInterval(kNoDeviceRetry);
    }
    // The lambdas may capture this because the timers are members and stop firing when the service
    // is destroyed. The returned tasks are dropped, and the coroutines carry on by themselves.
    QObject::connect(&supervisionTimer_, &QTimer::timeout, [this] { superviseApps(); });
    QObject::connect(&installedAppsTimer_, &QTimer::timeout, [this] { syncInstalledApps(); });
    QObject::connect(&vantorelTimer_, &QTimer::timeout, [this] { syncVantorelState(); });
    // A retry goes through the start method, not the bare sync, so the long period is counted
    // afresh from the retry.
    QObject::connect(&installedAppsRetry_, &QTimer::timeout, [this] { startSyncInstalledApps(); });
    QObject::connect(&vantorelRetry_, &QTimer::timeout, [this] { startSyncVantorelState(); });
    startSyncInstalledApps();
    startSyncVantorelState();
}

// Coroutines still waiting hold their own reference to this flag, so they can read it after the
// members are gone.
MacOsAppsBlockerService::~MacOsAppsBlockerService() { *alive_ = false; }

// Two empty lists lift all restrictions. The repeating timer may go on running, but its passes
// then return without asking the host.
void MacOsAppsBlockerService::restrictedApps(QStringList allowed, QStringList blocked) {
    if (!blocked.isEmpty())
        log_.info(u"BLOCK APPS. Block: %1 %2"_s.arg(blocked.size()).arg(appsBlockerListText(blocked)));
    if (!allowed.isEmpty()) log_.info(u"ALLOW APPS. Allow: %1"_s.arg(allowed.size()));
    if (blocked.isEmpty() && allowed.isEmpty()) log_.info(u"ALL APPS ALLOWED"_s);
    allowed_ = std::move(allowed);
    blocked_ = std::move(blocked);
}

void MacOsAppsBlockerService::setWebRules(const WebRules& rules) {
    auto handing = host_.setWebRules(rules);
    (void)handing;  // runs on by itself; the host's failure is the bridge's to swallow
}

// Calling this again while supervision is running gives an extra pass and restarts the period. The
// extra pass is skipped if an earlier one is still waiting.
void MacOsAppsBlockerService::startAppsBlocker() {
    supervisionTimer_.stop();
    superviseApps();
    supervisionTimer_.start();
}

void MacOsAppsBlockerService::startSyncInstalledApps() {
    // The retry timer must be stopped before the sync, not after it. Without a device the sync
    // starts that timer before it returns, and a later stop would cancel the retry.
    installedAppsRetry_.stop();
    installedAppsTimer_.stop();
    syncInstalledApps();
    installedAppsTimer_.start();
}

void MacOsAppsBlockerService::startSyncVantorelState() {
    // Stopped ahead of the sync for the same reason as in startSyncInstalledApps: the sync itself
    // may start this timer.
    vantorelRetry_.stop();
    vantorelTimer_.stop();
    syncVantorelState();
    vantorelTimer_.start();
}

// Trims the name and ignores case, so " Finder " matches finder. The application's own name is
// compared too, which covers a program name that differs from the fixed entry; an empty
// application name matches nothing.
bool MacOsAppsBlockerService::isProtected(const QString& name) {
    const QString key = name.trimmed().toLower();
    if (appsBlockerProtectedNames().contains(key)) return true;
    const QString self = QCoreApplication::applicationName().trimmed().toLower();
    return !self.isEmpty() && key == self;
}

QStringList MacOsAppsBlockerService::blockedAmong(const QStringList& running, const QStringList& allowed,
                                                  const QStringList& blocked) {
    QStringList names;
    for (const QString& name : running) {
        // An empty list imposes no rule. With only Notes allowed and nothing blocked, running
        // Mail, Finder and Notes gives Mail: Finder is forbidden too but protected. A name on both
        // lists counts as blocked. Names are compared with the lists exactly, including letter
        // case.
        const bool forbidden =
            (!blocked.isEmpty() && blocked.contains(name)) || (!allowed.isEmpty() && !allowed.contains(name));
        if (forbidden && !isProtected(name)) names.append(name);
    }
    return names;
}

QString MacOsAppsBlockerService::blockedNoticeBody(const QStringList& names) {
    // The singular is used for exactly one name. superviseApps returns earlier when there are no
    // names, so it never asks for a notice without one.
    return names.join(u',') + (names.size() == 1 ? u" is blocked"_s : u" are blocked"_s);
}

QCoro::Task<void> MacOsAppsBlockerService::superviseApps() {
    if (blocked_.isEmpty() && allowed_.isEmpty()) co_return;
    if (passRunning_) co_return;
    // Set before the wait, so that a timer tick arriving while the host is still answering finds
    // it and returns.
    passRunning_ = true;
    // This copy lives in the coroutine's frame and keeps the flag readable even if the service is
    // destroyed during the wait.
    const std::shared_ptr<bool> alive = alive_;
    // Stays empty if the host throws, while an error returned by the host fills it. Both cases end
    // the pass below.
    std::optional<platform::Expected<QString>> answer;
    try {
        auto fetching = host_.fetchRunningApps();
        answer = co_await std::move(fetching);
    } catch (const std::exception& error) {
        log_.warnN(u"The running applications could not be asked for: "_s + QString::fromUtf8(error.what()));
    }
    // This check must come before passRunning_ is touched, since that member no longer exists once
    // the service is gone.
    if (!*alive) co_return;
    // Cleared ahead of the early returns below. Left set, it would make every later pass skip.
    passRunning_ = false;
    // A failed call or an answer that is not a list of names ends this pass; the next
    // one asks again.
    if (!answer || !*answer) co_return;
    const auto running = appsBlockerNamesOf(**answer);
    if (!running) co_return;
    // The lists are read after the wait, so a call to restrictedApps made in the meantime already
    // applies to this answer.
    const QStringList blocked = blockedAmong(*running, allowed_, blocked_);
    if (blocked.isEmpty()) co_return;
    // One notice names all the applications, and it is requested before the first of them is
    // ended.
    host_.showMultiplatformNotification(u"Warning"_s, blockedNoticeBody(blocked), u"apps_blocked"_s);
    for (const QString& name : blocked) host_.terminateApp(name);
}

// Gives an empty text when no account is selected, so callers get no separate sign of that case.
QString MacOsAppsBlockerService::selectedAccountId() const {
    return globalDataHolder_.accountId.currentValue().value_or(QString());
}

QCoro::Task<void> MacOsAppsBlockerService::syncInstalledApps() {
    const std::optional<Device>& device = stateHub_.selectedDevice.currentValue();
    if (!device) {
        log_.warnN(u"The method syncInstalledApps skipped, retry in 20 seconds. Device is null"_s);
        installedAppsRetry_.start();
        co_return;
    }
    // Copied before the wait, because the reference points into the hub's current value, which may
    // change while the host answers. The upload then belongs to the device that was selected at
    // the start.
    const Device selected = *device;
    const std::shared_ptr<bool> alive = alive_;
    auto fetching = host_.fetchInstalledApps();
    const auto answer = co_await std::move(fetching);
    // A failed host call ends the round without a log entry or a quick retry. The 20-second timer
    // serves only the case of no device, so the next attempt comes with the regular period.
    if (!*alive || !answer) co_return;
    auto parsed = platform::parseJson(answer->toUtf8());
    if (!parsed || !parsed->isList()) {
        log_.warnN(u"The installed applications could not be read"_s);
        co_return;
    }
    // Entries are collected in full before the upload begins, so one that cannot be decoded
    // prevents a partial list from being sent.
    std::vector<DesktopApplication> installed;
    for (const platform::Value& entry : *parsed->asList()) {
        const platform::ValueMap* map = entry.asMap();
        // One unreadable entry stops the round before anything is written.
        if (!map) {
            log_.warnN(u"The installed applications could not be read: an entry is not a map"_s);
            co_return;
        }
        auto application = DesktopApplication::fromJson(*map);
        if (!application) {
            log_.warnN(u"The installed applications could not be read: "_s + application.error().message);
            co_return;
        }
        installed.push_back(std::move(*application));
    }
    auto uploading = applications_.uploadDesktopApplications(std::move(installed), selected, selectedAccountId());
    (void)uploading;  // the upload logs and keeps its own failures
}

QCoro::Task<void> MacOsAppsBlockerService::syncVantorelState() {
    const std::optional<Device>& device = stateHub_.selectedDevice.currentValue();
    if (!device) {
        log_.warnN(u"The method syncVantorelState skipped, retry in 20 seconds. Device is null"_s);
        vantorelRetry_.start();
        co_return;
    }
    // Only the id is needed later, so it alone is copied out of the hub's value before the wait.
    const QString deviceId = device->id;
    const std::shared_ptr<bool> alive = alive_;
    auto asking = host_.isVantorelInstalled();
    const bool installed = co_await std::move(asking);
    if (!*alive) co_return;
    const platform::ValueMap state{{QString::fromUtf16(kVantorelInstalledField), installed}};
    // Nothing is remembered at first, so the first answer is always written. After that, the
    // answers true, true, false lead to writes for the first and the third only.
    if (lastVantorelState_ && *lastVantorelState_ == state) co_return;
    // Remembered before the write: a failed write is logged by the device service and
    // tried again only when the state changes.
    lastVantorelState_ = state;
    devices_.update(deviceId, state);
}
