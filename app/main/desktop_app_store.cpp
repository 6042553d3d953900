/*
 * Turns events from outside the screens into calls on the services. The constructor subscribes to
 * the network status, the sign-in changes, the host's events and, on macOS, the notification
 * buttons; the callbacks hold a plain `this`, so the subscriptions must end before the store does.
 * A quit request goes through handleQuitRequest to forceExit, which tells the parents, stops the
 * session and sets a due time that quitTimer_ and quitWhenDue work off together. The coroutines
 * can resume after the store is destroyed, so they check a QPointer before they touch members
 * again.
 */
#include "app/main/desktop_app_store.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/extensions/string_extensions.h"
#include "app/services/auth_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/local_notification_service.h"
#include "app/services/log_service.h"
#include "app/services/notification_service.h"
#include "app/services/online_status_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "platform/auth/auth_client.h"
#include "platform/core/clock.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
const QString kDesktopAppStoreAction = u"_handleNotificationAction"_s;

// No payload gives an empty map; a key without a value stays in the map with an empty Value rather
// than being left out.
platform::ValueMap desktopActionPayload(const DesktopNotificationAction& action) {
    platform::ValueMap payload;
    if (!action.payload) return payload;
    for (const auto& [key, value] : *action.payload)
        payload.insert(key, value ? platform::Value(*value) : platform::Value());
    return payload;
}

// Blank text counts as absent, so a button key of two spaces is handled like a missing one.
bool presentText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// What an exception says, for the log.
QString desktopAppStoreFailure(const std::exception_ptr& failure) {
    // The exception is thrown again only to learn its type: a std::exception gives its own text,
    // read as UTF-8, and anything else a fixed one.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}
}  // namespace

DesktopAppStore::DesktopAppStore(AuthService& authService, NotificationService& notificationService,
                                 GlobalDataHolder& globalDataHolder, OnlineStatusService& onlineStatus,
                                 DesktopService& desktop, TrackingService& tracking,
                                 SelectedDependenciesService& stateHub, LogService& log,
                                 LocalNotificationService& localNotifications, FirebaseAuthProvider& auth,
                                 const platform::Clock& clock, QObject* parent)
    : QObject(parent),
      authService_(authService),
      notificationService_(notificationService),
      globalDataHolder_(globalDataHolder),
      onlineStatus_(onlineStatus),
      desktop_(desktop),
      tracking_(tracking),
      stateHub_(stateHub),
      log_(log),
      localNotifications_(localNotifications),
      auth_(auth),
      clock_(clock) {
    // Single shot, because quitWhenDue starts the timer again itself while time is left.
    quitTimer_.setSingleShot(true);
    connect(&quitTimer_, &QTimer::timeout, this, &DesktopAppStore::quitWhenDue);
    networkStatusListener_ = onlineStatus_.status.subscribe(
        [this](const std::optional<NetworkStatusEnum>& status) { setNetworkStatus(status); });
    subscribeAuthStateChanges();
    desktop_.setupDesktopWindowsTimer();
    hostEvents_ = desktop_.listenAppEvents([this](const QString& event) { handleHostEvent(event); });
    if (SecurePlatform::isMacOS())
        notificationActions_ = localNotifications_.notificationActions([this](const DesktopNotificationAction& action) {
            // A failure is logged inside; the stream goes on with the next action.
            auto handling = handleNotificationActionLogged(action);
            Q_UNUSED(handling);
        });
}

DesktopAppStore::~DesktopAppStore() { dispose(); }

void DesktopAppStore::dispose() {
    // Assigning an empty subscription ends the old one, so dispose may be called early and once
    // more by the destructor.
    networkStatusListener_ = {};
    authStateChanges_ = {};
    hostEvents_ = {};
    notificationActions_ = {};
}

void DesktopAppStore::setNetworkStatus(std::optional<NetworkStatusEnum> status) {
    // The signal goes out only on a change; as the store starts at unknown, a first report of
    // unknown is silent too.
    if (!status || *status == networkStatus_) return;
    networkStatus_ = *status;
    Q_EMIT networkStatusChanged(networkStatus_);
}

void DesktopAppStore::setShowQuitPinDialog(bool show) {
    if (show == showQuitPinDialog_) return;
    showQuitPinDialog_ = show;
    Q_EMIT showQuitPinDialogChanged(show);
}

void DesktopAppStore::subscribeAuthStateChanges() {
    // The old subscription ends before the new one starts, so a repeated call does not leave two
    // listeners handing on the same user.
    authStateChanges_ = {};
    authStateChanges_ = auth_.instance().onAuthStateChanged([this](const std::optional<platform::AuthUser>& user) {
        // Signing out, or the person already held, needs nothing here.
        if (!user || globalDataHolder_.authUid.currentValue() == user->uid) return;
        // A QCoro task starts running at the call and goes on after its handle is dropped, so the
        // listener does not wait for the sign-in service.
        auto handling = authService_.handleUser(*user);
        Q_UNUSED(handling);
    });
}

void DesktopAppStore::stopTracking(const QString& reason) {
    // The flag true stops the session and false resumes it, as the unlock event below does.
    auto stopping = tracking_.toggleSession(true, reason);
    Q_UNUSED(stopping);
}

void DesktopAppStore::stopTimers() {
    stateHub_.stopUpdateAvatarTimezone();
    stateHub_.stopUpdateDay();
}

void DesktopAppStore::handleHostEvent(const QString& event) {
    if (event == u"closeWindowClick" || event == u"quitMenuClick") {
        auto handling = handleQuitRequest(event);
        Q_UNUSED(handling);
    } else if (event == u"screenIsLocked") {
        stopTimers();
        stopTracking(u"Computer locked"_s);
    } else if (event == u"screenIsUnlocked") {
        stateHub_.startUpdateTimezoneTimer();
        stateHub_.startUpdateDay();
        auto resuming = tracking_.toggleSession(false);
        Q_UNUSED(resuming);
    } else if (event == u"multiUsersScreenLocked") {
        // This path goes round handleQuitRequest and forceExit: no PIN is asked and the parents
        // get no message, only the stop and the delayed quit.
        stopTimers();
        stopTracking(u"Kestrova is closing due to screen lock on a multi-user device."_s);
        scheduleQuit();
    } else if (event == u"willPowerOff") {
        stopTracking(u"Computer will power off"_s);
    }
}

// With a selected device and an avatar that is missing or not an admin, only the dialog flag is
// raised and no exit starts here. An admin avatar, or no selected device, goes straight to
// forceExit. The source is taken by value so that the coroutine's frame keeps its own copy.
QCoro::Task<void> DesktopAppStore::handleQuitRequest(QString source) {
    const platform::ValueMap extra{{u"methodName"_s, source}, {u"className"_s, u"DesktopAppStore"_s}};
    const auto& avatar = stateHub_.selectedAvatar.currentValue();
    // On a child's computer (or while nobody is chosen) only a parent's PIN lets the App go.
    if (stateHub_.selectedDevice.currentValue() && (!avatar || !avatar->isAdmin())) {
        log_.info(u"Quit request, PIN required"_s, extra);
        setShowQuitPinDialog(true);
        co_return;
    }
    log_.info(u"Quit request, no PIN required"_s, extra);
    auto exiting = forceExit();
    co_await std::move(exiting);
}

QCoro::Task<void> DesktopAppStore::sendNotification(QString text) {
    // Any status but active, the initial unknown included, skips the message without an error, and
    // the exit goes on at once.
    if (networkStatus_ != NetworkStatusEnum::active) co_return;
    auto sending = notificationService_.sendNotification(globalDataHolder_.deviceId.currentValue(), std::move(text));
    co_await std::move(sending);
}

QCoro::Task<void> DesktopAppStore::forceExit() {
    // One exit at a time: a second request while the first is under way would tell the
    // parents twice.
    if (exiting_) co_return;
    // Set before the first co_await, so a second request that arrives during the wait already sees
    // it. Nothing sets it back: an exit once begun is not taken up again.
    exiting_ = true;
    const QPointer<DesktopAppStore> alive(this);
    // The reference is used only for the text below, before the first co_await; after a wait the
    // selection may have changed.
    const auto& device = stateHub_.selectedDevice.currentValue();
    const QString text = StringExtensions::inject(LocKey(u"global"_s, u"notification_app_need_attention"_s).text(),
                                                  device ? std::optional<QString>(device->name) : std::nullopt);
    // A failing step must not keep the App open: it is logged and the exit goes on.
    try {
        auto notifying = sendNotification(text);
        co_await std::move(notifying);
    } catch (...) {
        if (alive)
            log_.error(u"The parents were not told of the exit: "_s + desktopAppStoreFailure(std::current_exception()),
                       platform::ValueMap{{u"methodName"_s, u"forceExit"_s}});
    }
    // The store can be destroyed during either wait. The check stands before the members are used
    // again, and the same one guards the log calls in the handlers.
    if (!alive) co_return;
    try {
        auto stopping = tracking_.toggleSession(true, u"The application has been closed"_s);
        co_await std::move(stopping);
    } catch (...) {
        if (alive)
            log_.error(
                u"The session was not stopped at the exit: "_s + desktopAppStoreFailure(std::current_exception()),
                platform::ValueMap{{u"methodName"_s, u"forceExit"_s}});
    }
    if (!alive) co_return;
    scheduleQuit();
}

void DesktopAppStore::scheduleQuit() {
    // The first call fixes the due time; a later one, for example a screen lock during an orderly
    // exit, does not push it back.
    if (quitDueMicros_) return;
    // In microseconds: 400 ms are 400000, so a clock reading of 1000000 gives a due time of
    // 1400000.
    quitDueMicros_ = clock_.monotonicMicros() + kQuitDelayMs * 1000;
    quitTimer_.start(int(kQuitDelayMs));
}

void DesktopAppStore::quitWhenDue() {
    if (!quitDueMicros_) return;
    // The clock decides, not the timer: a tick that comes early only starts the timer again for
    // the rest.
    const qint64 left = *quitDueMicros_ - clock_.monotonicMicros();
    if (left > 0) {
        // Rounded up to whole milliseconds: 500 microseconds left give (500 + 999) / 1000 = 1 ms.
        // Rounding down would give 0 and let the timer fire again before the time has come.
        quitTimer_.start(int((left + 999) / 1000));
        return;
    }
    quitTimer_.stop();
    // Cleared before the host is asked, so another call finds nothing due and does not ask twice.
    quitDueMicros_.reset();
    // The host lets the termination through and quits; nothing waits for its answer.
    auto quitting = desktop_.desktopNativeBridge().quit();
    Q_UNUSED(quitting);
}

// The subscription drops this task, so an exception from the handling would reach nobody; it is
// caught and logged here instead.
QCoro::Task<void> DesktopAppStore::handleNotificationActionLogged(DesktopNotificationAction action) {
    const QPointer<DesktopAppStore> alive(this);
    try {
        auto handling = handleNotificationAction(std::move(action));
        co_await std::move(handling);
    } catch (...) {
        if (alive)
            log_.error(u"Failed to handle desktop notification action"_s,
                       platform::ValueMap{{u"methodName"_s, kDesktopAppStoreAction},
                                          {u"error"_s, desktopAppStoreFailure(std::current_exception())}});
    }
}

QCoro::Task<void> DesktopAppStore::handleNotificationAction(DesktopNotificationAction action) {
    // The payload's avatar comes first. A missing key or one without a value falls back to the
    // selected avatar below, but a blank id does not: it stays, and a click then opens nothing.
    std::optional<QString> avatarId;
    if (action.payload) {
        if (auto found = action.payload->find(u"avatarId"_s); found != action.payload->end()) avatarId = found->second;
    }
    if (!avatarId && stateHub_.selectedAvatar.currentValue()) avatarId = stateHub_.selectedAvatar.currentValue()->id;
    const std::optional<QString> accountId = globalDataHolder_.accountId.currentValue();

    if (presentText(action.keyButtonPressed)) {
        const QString key = *action.keyButtonPressed;
        // The store may go while the hub works; nothing of it is touched after that.
        const QPointer<DesktopAppStore> alive(this);
        if (key == u"act_complete") {
            auto completing = stateHub_.completeActivityReminder(desktopActionPayload(action));
            // The result is the failure's text: with one the toast shows it as an error, without
            // one the activity counts as completed.
            const std::optional<QString> failure = co_await std::move(completing);
            if (!alive) co_return;
            if (screens_.showToast) {
                if (failure)
                    screens_.showToast(*failure, true);
                else
                    screens_.showToast(LocKey(u"activity_mobile_widget"_s, u"activity_completed"_s).text(), false);
            }
        } else if (key == u"act_postpone_15_min" || key == u"act_postpone_1_hour") {
            // Only the two postpone keys get here, so what is not the 15-minute key means 60
            // minutes.
            auto postponing =
                stateHub_.postponeReminder(desktopActionPayload(action), key == u"act_postpone_15_min" ? 15 : 60);
            co_await std::move(postponing);
            if (!alive) co_return;
            if (screens_.showToast)
                screens_.showToast(LocKey(u"notifications_actions"_s, u"postponed_reminder_created"_s).text(), false);
        } else {
            log_.info(u"Unhandled desktop notification action"_s,
                      platform::ValueMap{{u"methodName"_s, kDesktopAppStoreAction}, {u"keyButtonPressed"_s, key}});
        }
        co_return;
    }
    // A click on the notification itself.
    if (presentText(avatarId) && presentText(accountId) && screens_.openActivities) screens_.openActivities(*avatarId);
}
