/*
 * Wires the device health panel and the two sheets it leads to, by packing services from the
 * container into structs of callbacks that the widgets call. The panel opens the sessions sheet
 * directly, but reaches the heartbeat sheet through a slot in `Openers`, which `fillOpeners`
 * points at `openHeartbeatMetrics`. That slot has to be filled before the panel's callbacks are
 * built, or the panel gets no heartbeat action. The callbacks hold references to the container and
 * its services, so these must outlive the widgets and the slot.
 */
#include "app/root/device_health_routes.h"

#include "app/dialogs/device/device_heartbeat_metrics_dialog.h"
#include "app/dialogs/how_to_fix_dialog.h"
#include "app/dialogs/vantorel_install.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/corrected_clock.h"
#include "app/services/device_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/heartbeat_metrics_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/ui/actions/events_screen_arguments.h"
#include "app/utils/secure_platform.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"

#include "app/widget/table/grouped_list_view.h"

#include <QListView>

#include <memory>

// Values such as the account, the selected member and the time are passed as callbacks, not as
// values, so each call reads what is current then. `desktopEdition` is the exception: it is
// settled once, here.
DeviceHealthWidget::Dependencies DeviceHealthRoutes::deviceHealth(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    const CorrectedClock& clock = container.timeService().clock();
    DeviceService& devices = container.deviceService();
    NavigationService& navigation = container.navigationService();
    // Shared by the `isCurrentDevice` and `installOrShowGuide` callbacks, so both work on one
    // object. Each holds a `shared_ptr` copy, which keeps it alive after this function returns and
    // until the last copy of either callback is gone.
    auto vantorel =
        std::make_shared<VantorelInstall>(VantorelInstall::Dependencies{.selectedDevice = hub.selectedDevice});
    // While the super admin flag has no value yet, `value_or(false)` makes the panel treat the
    // user as an ordinary one.
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .account = [&hub] { return hub.currentAccount.currentValue(); },
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .isSuperAdmin = [&holder] { return holder.isSuperAdmin.currentValue().value_or(false); },
        .desktopEdition = !SecurePlatform::isWeb(),
        .now = [&clock] { return clock.now(); },
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .updateDevice = [&devices](const QString& deviceId,
                                   const platform::ValueMap& fields) { devices.update(deviceId, fields); },
        .showHowToFix =
            [](QWidget* from, const QString& markdown) {
                guarded(from, PopupStack::showInPopup(from, new HowToFixDialog(markdown)),
                        [](const BlurredPopup::Result&) {});
            },
        .isCurrentDevice = [vantorel](const Device& device) { return vantorel->isCurrentDevice(device); },
        .installOrShowGuide =
            [vantorel](QWidget* from, const Device& device) {
                // The outcome is not needed here, so the handler for the bool is empty.
                guarded(from, vantorel->installOrShowGuide(from, device), [](bool) {});
            },
        .openHeartbeat = Openers::current().deviceHeartbeat
                             ? std::function<void(QWidget*, const Device&)>([](QWidget* from, const Device& device) {
                                   // The slot is tested twice. The test while building decides
                                   // whether the panel gets a callback or null; this one reads the
                                   // slot again at the click, so a slot emptied or replaced in
                                   // between is respected.
                                   if (const auto& open = Openers::current().deviceHeartbeat) open(from, device);
                               })
                             : nullptr,
        .openSessions = [&container](QWidget* from,
                                     const QString& deviceId) { openDeviceSessions(container, from, deviceId); },
        .openEvents =
            [&navigation](QWidget*, const QString& deviceId) {
                // The device id is wrapped in the events page's own argument type and turned into
                // a plain value, the form in which `EventsRoutes::makeEventsPage` reads its
                // arguments back.
                navigation.navigateToEvents(EventsScreenArguments::fromRoutingData(deviceId).toValue());
            },
        // The settings of the member selected on this device, on their notifications tab.
        .openNotificationSettings =
            [&hub](QWidget* from) {
                const auto& open = Openers::current().avatarSettings;
                const auto selected = hub.selectedAvatar.currentValue();
                // Does nothing when the slot is empty or no member is selected. The 3 picks the
                // notifications tab; the family pages pass 0 to the same slot for the details tab.
                if (open && selected) open(from, selected->id, 3);
            },
    };
}

DeviceHealthWidget* DeviceHealthRoutes::makeDeviceHealthWidget(GlobalsProvider& container, const QString& deviceId,
                                                               QWidget* parent) {
    // The callbacks are built anew for each widget, so two panels share the services but not the
    // `VantorelInstall` object.
    return new DeviceHealthWidget(deviceHealth(container), deviceId, parent);
}

MobileDeviceSessionsOverlay::Dependencies DeviceHealthRoutes::deviceSessions(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    SessionService& sessions = container.sessionService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .now = [&clock] { return clock.now(); },
        .newestSessions =
            [&sessions](const QString& deviceId, const platform::Timestamp& start, const platform::Timestamp& end,
                        qint64 limit, MobileDeviceSessionsOverlay::OnSessions onSessions) {
                // The stream's handle is returned to the overlay, which thereby decides how long
                // it listens. `onSessions` is moved because the parameter is this call's own copy.
                return sessions.newestDeviceSessionsStream(deviceId, start, end, limit, std::move(onSessions));
            },
    };
}

void DeviceHealthRoutes::openDeviceSessions(GlobalsProvider& container, QWidget* from, const QString& deviceId) {
    auto* overlay = new MobileDeviceSessionsOverlay(deviceSessions(container), deviceId);
    // The overlay is also the context object of the connection, so Qt drops the handler when the
    // overlay is destroyed and the captured pointer is not used after that. The layer is looked up
    // when the signal comes, and nothing happens if the overlay is in no popup.
    QObject::connect(overlay, &MobileDeviceSessionsOverlay::closeRequested, overlay, [overlay] {
        if (BlurredPopup* layer = BlurredPopup::containing(overlay)) layer->finish();
    });
    auto showing = PopupStack::showInModalBottomSheet(from, overlay);
    (void)showing;
    // This has to come after the sheet is shown: the overlay is created without a parent, so
    // before that there is no layer around it to find.
    if (BlurredPopup* layer = BlurredPopup::containing(overlay)) layer->setClosableByEscape(true);
    // Puts the keyboard focus on the inner list, so keys reach the sessions without a click first.
    overlay->list().list().setFocus();
}

HeartbeatChart::Dependencies DeviceHealthRoutes::heartbeatChart(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    HeartbeatMetricsService& heartbeats = container.heartbeatMetricsService();
    const CorrectedClock& clock = container.timeService().clock();
    // `makeChart` is passed empty on purpose of this wiring: no chart factory is supplied from
    // here. Account and members are live sources, so the chart can follow their changes, while the
    // time is asked for at each call.
    return {
        .streamApp =
            [&heartbeats](const QString& deviceId, platform::Timestamp since, HeartbeatChart::OnMetrics onMetrics) {
                return heartbeats.streamApp(deviceId, since, std::move(onMetrics));
            },
        .now = [&clock] { return clock.now(); },
        .friendlyTime =
            [](const platform::Timestamp& t) {
                return TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(t));
            },
        .account = liveSourceOf(hub.currentAccount),
        .avatars = liveSourceOf(hub.liveAvatars),
        .makeChart = {},
    };
}

void DeviceHealthRoutes::openHeartbeatMetrics(GlobalsProvider& container, QWidget* from, const Device& device) {
    auto* dialog = new DeviceHeartbeatMetricsDialog(device, heartbeatChart(container));
    guarded(from, PopupStack::showInModalBottomSheet(from, dialog), [](const BlurredPopup::Result&) {});
    // Looked up after showing, since the dialog starts without a parent and gets its popup layer
    // from the call above.
    if (BlurredPopup* layer = BlurredPopup::containing(dialog)) layer->setClosableByEscape(true);
}

void DeviceHealthRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // The container is captured by reference and read at each opening, so every heartbeat dialog
    // gets freshly built callbacks.
    openers.deviceHeartbeat = [&container](QWidget* from, const Device& device) {
        openHeartbeatMetrics(container, from, device);
    };
}
