/*
 * Provides factories for the mode editor's access-time and daily-limit tabs, each of which
 * receives the editor's update function and does no writing through a service here.
 */
#include "app/root/mode_time_tabs_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_modes/mobile_mode_daily_limits_tab.h"

MobileModeAccessTimeTab::Dependencies ModeTimeTabsRoutes::accessTimeTab(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    // The clock belongs to the time service, which must outlive the tab; the tab gets the
    // corrected time on each call.
    return {.now = [&clock] { return clock.dateTimeNow(); }};
}

ModeEditorTabFactory ModeTimeTabsRoutes::accessTimeTabFactory(GlobalsProvider& container) {
    return [&container](const QString&, ModeEditorTab::UpdateMode updateMode, QWidget* parent) -> ModeEditorTab* {
        return new MobileModeAccessTimeTab(accessTimeTab(container), std::move(updateMode), parent);
    };
}

// The daily-limit tab takes nothing from the container, so this factory captures nothing and does
// not depend on the container's lifetime.
ModeEditorTabFactory ModeTimeTabsRoutes::dailyLimitsTabFactory(GlobalsProvider&) {
    return [](const QString&, ModeEditorTab::UpdateMode updateMode, QWidget* parent) -> ModeEditorTab* {
        return new MobileModeDailyLimitsTab(std::move(updateMode), parent);
    };
}
