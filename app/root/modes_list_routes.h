#pragma once

#include "app/dialogs/modes/add_edit/create_mode_dialog.h"
#include "app/ui/mobile_modes/modes_screen_mobile_web.h"
#include "app/ui/mode_rules/mode_rules_view.h"
#include "platform/value/value.h"

class GlobalsProvider;
struct Openers;
class QWidget;

// The modes list, the mode rules page and the create-mode dialog, given what they use
// from the service container.
namespace ModesListRoutes {

ModesScreenMobileWeb::Dependencies modesPage(GlobalsProvider& container);
// The page for a "/modes" page request (it takes no argument).
QWidget* makeModesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

ModeRulesView::Dependencies modeRulesPage(GlobalsProvider& container);
// The page for a "/mode_rules" page request (it takes no argument).
QWidget* makeModeRulesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

CreateModeDialog::Dependencies createModeDialog(GlobalsProvider& container);

// Fills the slots whose targets these routes build.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ModesListRoutes
