/*
 * Supplies the web history screen with live avatars, modes and devices, the corrected clock and a
 * stream of rows. The history and clock services are captured by reference and have to outlive the
 * page.
 */
#include "app/root/web_history_routes.h"

#include "app/extensions/custom_date_range.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/web_history_service.h"
#include "app/widget/table/date_popup.h"

MobileWebHistoryView::Dependencies WebHistoryRoutes::webHistoryPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    WebHistoryService& history = container.webHistoryService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .avatars = liveSourceOf(hub.liveAvatars),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .now = [&clock] { return clock.now(); },
        .history = [&history](const TableDateRange& range,
                              MobileWebHistoryView::OnRows onRows) -> std::optional<platform::Subscription> {
            // The table and the service use different range types, so the table's range is loaded
            // into a new object for each request and nothing carries over from an earlier one.
            CustomDateRange committed;
            DatePopup::load(committed, range);
            return history.webHistoryTableStream(committed, std::move(onRows));
        },
        .openUrl = {},
        .copyText = {},
        .table = ScreenRoutes::dataTable(container),
    };
}

// The arguments parameter is unnamed because it is ignored; the signature still accepts what a
// page request passes.
QWidget* WebHistoryRoutes::makeWebHistoryPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    return new MobileWebHistoryView(webHistoryPage(container), parent);
}
