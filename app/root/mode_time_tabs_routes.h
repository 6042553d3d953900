#pragma once

#include "app/ui/mobile_modes/mobile_mode_access_time_tab.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"

class GlobalsProvider;

// The mode editor's access-time and daily-limit tabs, given what they use from the
// service container.
namespace ModeTimeTabsRoutes {

MobileModeAccessTimeTab::Dependencies accessTimeTab(GlobalsProvider& container);
// The tabs as the editor makes them (the mode id is not needed: the editor hands the
// tab its mode through setMode).
ModeEditorTabFactory accessTimeTabFactory(GlobalsProvider& container);
ModeEditorTabFactory dailyLimitsTabFactory(GlobalsProvider& container);

}  // namespace ModeTimeTabsRoutes
