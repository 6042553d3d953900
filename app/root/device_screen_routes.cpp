/*
 * Assembles one device's settings dialog: the callbacks of the dialog itself, and factories that
 * build its health, time and tab widgets when the dialog asks for them. Data flows in through live
 * sources from the shared hub, and changes flow out through the device, action, rule and
 * notification services. `openDeviceDetail` puts the dialog in a sheet, and `fillOpeners` makes
 * that available to other screens through two slots. The container is captured by reference
 * throughout, so it must outlive the dialog and the slots.
 */
#include "app/root/device_screen_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/badge_routes.h"
#include "app/root/device_health_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/device_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/mode_rule_service.h"
#include "app/services/notification_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/popup_stack_manager.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/url_opener.h"
#include "app/widget/user_card/device_time_widget.h"

#include <QClipboard>
#include <QGuiApplication>

// `hub` and `devices` are references, so capturing them by reference binds the callbacks to the
// services themselves and not to this function's locals. That is why the callbacks stay valid
// after the return, here and in the functions below.
DeviceUserTab::Dependencies DeviceScreenRoutes::userTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    DeviceService& devices = container.deviceService();
    // `updateDevice` only starts the write and reports nothing back to the tab, unlike the
    // callback of the same name in `staffTab`, which can be awaited.
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .devices = liveSourceOf(hub.liveDevices),
        .updateDevice = [&devices](const QString& deviceId,
                                   const platform::ValueMap& fields) { devices.update(deviceId, fields); },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
    };
}

// The tab can await each step of a rule change: logging, blocking and removing are separate
// callbacks that hand back the service's result. The order between them is up to the tab.
DeviceModeTab::Dependencies DeviceScreenRoutes::modeTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ModeRuleService& rules = container.modeRuleService();
    ActionService& actions = container.actionService();
    return {
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .modeRules = liveSourceOf(hub.liveModeRules),
        .dateTimeNow = [] { return TimeService::dateTimeNow(); },
        .ruleInForce = [&rules](const std::vector<ModeRule>& list, const QDateTime& now, const QString& deviceId,
                                const QString& modeId) {
            // The rule list and the time come from the caller, so the answer holds for exactly the
            // list and moment passed in, not for whatever the hub holds by then.
            return rules.isRestrictedModeRuleExist(list, now, deviceId, modeId);
        },
        .blockMode = [&rules](Profile mode, QString deviceId) {
            // Mode and id are taken by value and moved on, so the pending work doesn't depend on
            // strings or objects of the tab that may change while it waits.
            return rules.blockModeForDeviceAndWait(std::move(mode), std::move(deviceId));
        },
        .removeRule = [&rules](QString ruleId) { return rules.removeAndWait(std::move(ruleId)); },
        // Awaited, so the rule changes only once its entry in the event log is stored.
        .logModeRule =
            [&actions](QString reason, QString deviceId) {
                return actions.modeRuleActionAndWait(std::move(reason), std::nullopt, std::move(deviceId));
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .openModeEditor =
            [](QWidget* from, const QString& modeId) {
                // With an empty slot the click has no effect. The slot is read at the click, so
                // the editor may be registered after this tab was built.
                if (const auto& open = Openers::current().modeEditor) open(from, modeId);
            },
    };
}

DeviceStaffTab::Dependencies DeviceScreenRoutes::staffTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    DeviceService& devices = container.deviceService();
    NotificationService& notifications = container.notificationService();
    // The four web and project settings at the end are read once, when the tab is built, and a
    // later change does not reach an open tab. The account id and the account are read at each
    // call. An unknown account id or logs bucket becomes an empty string.
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .accountId = [&holder] { return holder.accountId.currentValue().value_or(QString()); },
        .account = [&hub] { return hub.currentAccount.currentValue(); },
        .dateTimeNow = [] { return TimeService::dateTimeNow(); },
        .updateDevice = [&devices](QString deviceId, platform::ValueMap fields) {
            // Returns the service's awaitable result, so the tab can tell when the write has
            // finished and how it went.
            return devices.updateAndWait(std::move(deviceId), std::move(fields));
        },
        .sendNotification = [&notifications](DeviceStaffTab::PushRequest request) {
            // The request's `android` flag chooses the form of the message: true gives `ANDROID`,
            // false gives `IOS`, with no third case. The status is `ASAP` for each request, while
            // the lifetime comes from the request.
            return notifications.sendNotification(
                request.deviceId, request.message,
                {.destination = request.destination,
                 .notifyAs = request.android ? NotificationNotifyAs::ANDROID : NotificationNotifyAs::IOS,
                 .status = NotificationStatus::ASAP,
                 .ttlSeconds = request.ttlSeconds});
        },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .openUrl = [](const QUrl& url) { UrlOpener::open(url); },
        .webBaseUrl = AppSharedPreferences::baseUrl(),
        .consoleUrl = AppSharedPreferences::backendConsoleUrl(),
        .projectId = AppSharedPreferences::projectId(),
        .logsBucket = AppSharedPreferences::storageBucketLogs().value_or(QString()),
    };
}

MobileDeviceDetailScreen::Dependencies DeviceScreenRoutes::deviceDetail(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    ActionService& actions = container.actionService();
    DeviceService& devices = container.deviceService();
    // Copied into the logout and delete callbacks, where it names the device the command comes
    // from. It gives an empty string while this device's id is unknown. `thisDeviceId` below
    // passes the optional on instead, so the dialog can tell an unknown id apart.
    const auto thisDevice = [&holder] { return holder.deviceId.currentValue().value_or(QString()); };
    // The tab factories take the container and build each tab's callbacks only when called, so a
    // tab that is not asked for costs nothing.
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .devices = liveSourceOf(hub.liveDevices),
        .avatars = liveSourceOf(hub.liveAvatars),
        .unhandledActions = liveSourceOf(hub.unhandledActions),
        .thisDeviceId = [&holder] { return holder.deviceId.currentValue(); },
        .now = [] { return TimeService::now(); },
        .localNow = [] { return TimeService::dateTimeNow(); },
        .language = [] { return LangEnumExt::code(LocalisationTables::selectedLanguage()); },
        .updateDevice = [&devices](const QString& deviceId,
                                   const platform::ValueMap& fields) { devices.update(deviceId, fields); },
        .setUnlockPin = [&devices](QString deviceId, QString pin) -> QCoro::Task<bool> {
            // Id and PIN are moved into the service call before the wait, so nothing of the
            // caller's is needed while it runs.
            auto setting = devices.setUnlockPin(std::move(deviceId), std::move(pin));
            const auto set = co_await std::move(setting);
            // The service's result is reduced to a plain yes or no, which is all the dialog's
            // callback type carries.
            co_return bool(set);
        },
        .accountLogout =
            [&actions, &hub, thisDevice](const QString& target) {
                // The acting member and this device are read when the command is given, so the
                // entry names whoever is selected at that moment. `target` is the device the
                // command is aimed at.
                actions.accountLogoutAction(hub.selectedAvatar.currentValue(), thisDevice(), target);
            },
        .avatarLogout =
            [&actions, &hub, thisDevice](const QString& target) {
                actions.avatarLogoutAction(hub.selectedAvatar.currentValue(), thisDevice(), target);
            },
        .cancelAction =
            [&actions](const Action& action) {
                // An action without an id can't be addressed for cancelling, so it is skipped
                // silently.
                if (action.id) actions.cancel(*action.id, MobileDeviceDetailScreen::kCancelledReason);
            },
        .deleteDevice = [&actions, &hub, &devices, thisDevice](Device device) -> QCoro::Task<bool> {
            // The delete action needs a member to name, so it is left out when there is no current
            // one. The steps after it run in either case.
            if (const auto avatar = hub.getCurrentAvatar()) actions.deleteDevice(device, *avatar);
            // The sign-out is awaited before the device is removed. Swapping the two would issue
            // the sign-out for a device that is already gone.
            auto signingOut = actions.avatarLogoutActionAndWait(hub.selectedAvatar.currentValue(), thisDevice(), device.id);
            co_await std::move(signingOut);
            auto removing = devices.removeAndWait(device.id);
            // The caller gets the result of the removal alone; that of the sign-out is not looked
            // at. True therefore speaks for the device record and not for the sign-out.
            co_return co_await std::move(removing);
        },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .openUrl = [](const QUrl& url) { UrlOpener::open(url); },
        .healthWidget = [&container](const QString& deviceId, QWidget* parent) -> QWidget* {
            // The panel comes with its own set of callbacks, built by the health routes from the
            // same container.
            return DeviceHealthRoutes::makeDeviceHealthWidget(container, deviceId, parent);
        },
        .timeWidget =
            [&container](const QString& deviceId, QWidget* parent) -> QWidget* {
            return new DeviceTimeWidget(BadgeRoutes::deviceTimeWidget(container), DeviceTimeWidget::ViewType::ADVANCED,
                                        deviceId, parent);
        },
        .usersTab =
            [&container](const QString& deviceId, QWidget* parent) -> QWidget* {
            // Like the other tab factories, this passes on `parent`, so Qt's ownership tree
            // deletes the tab together with its parent widget.
            return new DeviceUserTab(userTab(container), deviceId, parent);
        },
        .modesTab =
            [&container](const QString& deviceId, QWidget* parent) -> QWidget* {
            return new DeviceModeTab(modeTab(container), deviceId, parent);
        },
        .staffTab =
            [&container](const QString& deviceId, QWidget* parent) -> QWidget* {
            return new DeviceStaffTab(staffTab(container), deviceId, parent);
        },
    };
}

void DeviceScreenRoutes::openDeviceDetail(GlobalsProvider& container, QWidget* from, const QString& deviceId,
                                          bool scrollToBottom) {
    // Created without a parent; the sheet below takes the dialog in and gives it its popup layer.
    auto* screen = new MobileDeviceDetailScreen(deviceDetail(container),
                                                {.deviceId = deviceId, .scrollToBottom = scrollToBottom}, nullptr);
    // The dialog only signals that it wants to close and does not know its popup. Looking the
    // layer up inside the handler works because by then the dialog has been shown.
    QObject::connect(screen, &MobileDeviceDetailScreen::closeRequested, screen, [screen] {
        if (BlurredPopup* layer = BlurredPopup::containing(screen)) layer->finish();
    });
    auto showing = PopupStack::showInModalBottomSheet(from, screen);
    (void)showing;
    // Must follow the call that shows the sheet, since until then the lookup finds no layer and
    // Esc would be left unset.
    if (BlurredPopup* layer = BlurredPopup::containing(screen)) layer->setClosableByEscape(true);
}

void DeviceScreenRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // Same dialog as the slot below with `scrollToBottom` fixed to false, for callers that have no
    // wish about the position.
    openers.deviceDetail = [&container](QWidget* from, const QString& deviceId) {
        openDeviceDetail(container, from, deviceId, false);
    };
    // `DevicesRoutes` prefers this slot and falls back to the plain one when it is empty.
    openers.deviceDetailScrolled = [&container](QWidget* from, const QString& deviceId, bool scrollToBottom) {
        openDeviceDetail(container, from, deviceId, scrollToBottom);
    };
}
