#pragma once

#include "app/ui/app_categories/select_app_category_view.h"
#include "app/ui/mobile_modes/mobile_mode_apps_tab.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"

class GlobalsProvider;

// The mode editor's applications tab and the category picker it opens, given what they
// use from the service container.
namespace ModeAppsTabRoutes {

SelectAppCategoryView::Dependencies categoryPicker(GlobalsProvider& container);
MobileModeAppsTab::Dependencies appsTab(GlobalsProvider& container);
ModeEditorTabFactory appsTabFactory(GlobalsProvider& container);

}  // namespace ModeAppsTabRoutes
