#pragma once

#include "app/dialogs/mode_rule/mode_rule_dialog.h"

class GlobalsProvider;
struct Openers;

// What the mode-rule editor is given from the container, and its place in the opener
// registry.
namespace ModeRuleDialogRoutes {

ModeRuleDialog::Dependencies modeRuleDialog(GlobalsProvider& container);

// Fills the mode-rule editor's slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ModeRuleDialogRoutes
