/*
 * Creates the form before the frame, since the delegating constructor lets one pointer go to the
 * base, supply its options and fill form_, which is not yet initialised while the base is built.
 */
#include "app/dialogs/mode_rule/temporary_rule_dialog.h"

TemporaryRuleDialog::TemporaryRuleDialog(TemporaryRuleForm::Kind kind, TemporaryRuleForm::Dependencies dependencies,
                                         Avatar child, std::optional<ModeRule> current, QWidget* parent)
    : TemporaryRuleDialog(new TemporaryRuleForm(kind, std::move(dependencies), std::move(child), std::move(current)),
                          parent) {}

TemporaryRuleDialog::TemporaryRuleDialog(TemporaryRuleForm* form, QWidget* parent)
    : BasicDialogHeadlessNew(form, form->frameOptions(), parent), form_(form) {
    form_->setOnSaved([this] { closeWith(); });
}
