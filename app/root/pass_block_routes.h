#pragma once

#include "app/dialogs/mode_rule/temporary_rule_form.h"

#include <optional>

class GlobalsProvider;
class QWidget;
struct Openers;

// The access-pass and block dialogs, built from the service container: the family's
// modes and today's sessions from the state hub, the rule, action and learning-card
// services, the toasts of the program's window.
namespace PassBlockRoutes {

TemporaryRuleForm::Dependencies temporaryRuleForm(GlobalsProvider& container);
// Shows the dialog as a popup over the window of `from` for the member `avatarId`
// (nothing when the family has no such member); `current` is the pass or block edited.
void openAccessPass(GlobalsProvider& container, QWidget* from, const QString& avatarId,
                    const std::optional<ModeRule>& current);
void openBlock(GlobalsProvider& container, QWidget* from, const QString& avatarId,
               const std::optional<ModeRule>& current);

// Fills the four slots of the two dialogs.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace PassBlockRoutes
