#pragma once

#include "app/ui/mobile_modes/mobile_mode_web_tab.h"

class GlobalsProvider;

// The mode editor's web tab, given what it uses from the service container.
namespace ModeWebTabRoutes {

MobileModeWebTab::Dependencies webTab(GlobalsProvider& container);
// The tab as the editor makes it.
ModeEditorTabFactory webTabFactory(GlobalsProvider& container);

}  // namespace ModeWebTabRoutes
