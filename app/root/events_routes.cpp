/*
 * Builds the event log page around a table stream from the action service, with live members and
 * devices beside it. The page chooses range, limit and device, and the service feeds the rows back
 * through the page's callback.
 */
#include "app/root/events_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/action_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"

EventsScreenMobileWeb::Dependencies EventsRoutes::eventsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActionService& actions = container.actionService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .actionsTableStream =
            [&actions](const CustomDateRange& range, qint64 limit, const std::optional<QString>& deviceId,
                       EventsScreenMobileWeb::OnActions onActions) {
                // An empty `deviceId` is passed on as it is. The stream's handle goes back to the
                // page, which decides how long to keep it.
                return actions.actionsTableStream(range, limit, deviceId, std::move(onActions));
            },
        .avatars = liveSourceOf(hub.liveAvatars),
        .devices = liveSourceOf(hub.liveDevices),
        .isStaff = [&holder] { return holder.isSuperAdmin.currentValue().value_or(false); },
        .phoneLayout = false,
        .table = ScreenRoutes::dataTable(container),
    };
}

// The argument value is decoded here, so the page itself receives typed arguments. The device
// health panel sends such a value when it opens a device's events.
QWidget* EventsRoutes::makeEventsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent) {
    return new EventsScreenMobileWeb(eventsPage(container), EventsScreenArguments::fromValue(arguments), parent);
}
