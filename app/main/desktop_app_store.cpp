#include "app/main/desktop_app_store.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/local_notification_service.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/utils/loc_key.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString kDesktopAppStoreAction = u"_handleNotificationAction"_s;
constexpr int kMultiUserQuitDelayMs = 400;

platform::ValueMap desktopActionPayload(const DesktopNotificationAction& action) {
    platform::ValueMap payload;
    if (!action.payload) return payload;
    for (const auto& [key, value] : *action.payload)
        payload.insert(key, value ? platform::Value(*value) : platform::Value());
    return payload;
}

bool presentText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }
}  // namespace

DesktopAppStore::DesktopAppStore(DesktopService& desktop, LocalNotificationService& notifications, LogService& log,
                                 GlobalDataHolder& globalDataHolder, SelectedDependenciesService& stateHub,
                                 TrackingService& tracking, QObject* parent)
    : QObject(parent),
      desktop_(desktop),
      log_(log),
      globalDataHolder_(globalDataHolder),
      stateHub_(stateHub),
      tracking_(tracking) {
    hostEvents_ = desktop_.listenAppEvents([this](const QString& event) { handleHostEvent(event); });
    notificationActions_ = notifications.notificationActions([this](const DesktopNotificationAction& action) {
        // A failure is logged inside; the stream goes on with the next action.
        auto handling = handleNotificationAction(action);
        Q_UNUSED(handling);
    });
}

DesktopAppStore::~DesktopAppStore() = default;

void DesktopAppStore::dispose() {
    hostEvents_ = {};
    notificationActions_ = {};
}

void DesktopAppStore::stopTracking(const QString& reason) {
    auto stopping = tracking_.toggleSession(true, reason);
    Q_UNUSED(stopping);
}

void DesktopAppStore::handleHostEvent(const QString& event) {
    if (event == u"screenIsLocked") {
        stateHub_.stopUpdateAvatarTimezone();
        stateHub_.stopUpdateDay();
        stopTracking(u"Computer locked"_s);
    } else if (event == u"screenIsUnlocked") {
        stateHub_.startUpdateTimezoneTimer();
        stateHub_.startUpdateDay();
        auto resuming = tracking_.toggleSession(false);
        Q_UNUSED(resuming);
    } else if (event == u"multiUsersScreenLocked") {
        stateHub_.stopUpdateAvatarTimezone();
        stateHub_.stopUpdateDay();
        stopTracking(u"Kestrova is closing due to screen lock on a multi-user device."_s);
        QTimer::singleShot(kMultiUserQuitDelayMs, this, [this] {
            auto quitting = desktop_.desktopNativeBridge().quit();
            Q_UNUSED(quitting);
        });
    } else if (event == u"willPowerOff") {
        stopTracking(u"Computer will power off"_s);
    }
}

QCoro::Task<void> DesktopAppStore::handleNotificationAction(DesktopNotificationAction action) {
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
            const std::optional<QString> failure = co_await std::move(completing);
            if (!alive) co_return;
            if (screens_.showToast) {
                if (failure)
                    screens_.showToast(*failure, true);
                else
                    screens_.showToast(LocKey(u"activity_mobile_widget"_s, u"activity_completed"_s).text(), false);
            }
        } else if (key == u"act_postpone_15_min" || key == u"act_postpone_1_hour") {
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
