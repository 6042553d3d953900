#pragma once

#include "app/dialogs/mode_rule/temporary_rule_form.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"

// The frame both temporary-rule dialogs share around their form: it closes once the
// form's save went through, and stays open after a refused or failed one.
class TemporaryRuleDialog : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    TemporaryRuleForm* form() const { return form_; }

protected:
    TemporaryRuleDialog(TemporaryRuleForm::Kind kind, TemporaryRuleForm::Dependencies dependencies, Avatar child,
                        std::optional<ModeRule> current, QWidget* parent);

private:
    TemporaryRuleDialog(TemporaryRuleForm* form, QWidget* parent);

    TemporaryRuleForm* form_;
};

// A temporary access pass for one child: new, or replacing the child's current one.
class AccessPassUserDialog : public TemporaryRuleDialog {
    Q_OBJECT
public:
    AccessPassUserDialog(TemporaryRuleForm::Dependencies dependencies, Avatar child,
                         std::optional<ModeRule> pass = std::nullopt, QWidget* parent = nullptr)
        : TemporaryRuleDialog(TemporaryRuleForm::Kind::accessPass, std::move(dependencies), std::move(child),
                              std::move(pass), parent) {}
};

// A temporary block of one child: new, or replacing the child's current one.
class BlockUserDialog : public TemporaryRuleDialog {
    Q_OBJECT
public:
    BlockUserDialog(TemporaryRuleForm::Dependencies dependencies, Avatar child,
                    std::optional<ModeRule> block = std::nullopt, QWidget* parent = nullptr)
        : TemporaryRuleDialog(TemporaryRuleForm::Kind::block, std::move(dependencies), std::move(child),
                              std::move(block), parent) {}
};
