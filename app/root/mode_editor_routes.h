#pragma once

#include "app/ui/mobile_modes/mobile_mode_view.h"
#include "app/ui/modes/last_available_mode_check_dialog.h"

class GlobalsProvider;
class ModeRuleService;
class ProfileService;
struct Openers;
class QWidget;

// The mode editor and the last-mode check, given what they use from the service
// container.
namespace ModeEditorRoutes {

// A member's modes as the mode choice offers them, without sessions or activities.
LastModeCheckController::AllowedModeIds allowedModeIdsBy(ProfileService& profiles, ModeRuleService& modeRules);
// The check over the family's live lists.
LastAvailableModeCheckDialog::Dependencies lastModeCheck(GlobalsProvider& container);
MobileModeView::Dependencies modeEditor(GlobalsProvider& container);
MobileModeView* makeModeEditor(GlobalsProvider& container, MobileModeViewArguments arguments, QWidget* parent);
// The editor as a sheet over the window of `from`; Esc and its close button close it.
void openModeEditor(GlobalsProvider& container, QWidget* from, const QString& modeId);
// Fills the editor's and the check's slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ModeEditorRoutes
