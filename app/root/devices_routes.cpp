/*
 * Builds the devices page from live lists of devices, members and the account, and hands its
 * clicks on to dialogs through the slots in `Openers`. It doesn't name the dialogs' code, so the
 * page works with whatever slots are filled. The pairing slot has to be filled before the page is
 * made, because that is when the link button is decided.
 */
#include "app/root/devices_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"

DevicesScreenMobileWeb::Dependencies DevicesRoutes::devicesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .avatars = liveSourceOf(hub.liveAvatars),
        .account = liveSourceOf(hub.currentAccount),
        .thisDeviceId = [&holder] { return holder.deviceId.currentValue(); },
        .now = [&clock] { return clock.now(); },
        .language = [] { return LangEnumExt::code(LocalisationTables::selectedLanguage()); },
        .table = ScreenRoutes::dataTable(container),
        .openDevice =
            [](QWidget* from, const QString& deviceId, bool scrollToBottom) {
                // Prefers the slot that can scroll. If only the plain one is filled, the dialog
                // still opens but `scrollToBottom` is lost; with neither, the click does nothing.
                if (const auto& open = Openers::current().deviceDetailScrolled)
                    open(from, deviceId, scrollToBottom);
                else if (const auto& plain = Openers::current().deviceDetail)
                    plain(from, deviceId);
            },
        .linkDevice =
            [](QWidget* from) {
                // Checked again at the click, in case the slot was emptied after the page was
                // made.
                if (const auto& open = Openers::current().devicePairing) open(from);
            },
    };
}

QWidget* DevicesRoutes::makeDevicesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent) {
    // Kept as a changeable local so that `linkDevice` can be cleared before the struct is moved
    // into the page.
    DevicesScreenMobileWeb::Dependencies dependencies = devicesPage(container);
    // The link button shows only where linking can be started.
    if (!Openers::current().devicePairing) dependencies.linkDevice = nullptr;
    return new DevicesScreenMobileWeb(std::move(dependencies), DevicesScreenArguments::fromValue(arguments), parent);
}
