#pragma once

#include "app/model/rule/mode_rule.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The checks of the mode-rule editor: what must be chosen, and that the rule's times
// clash neither among themselves nor with a rule of the same kind that governs the same
// member, mode and device.
class ModeRuleDialogController {
public:
    explicit ModeRuleDialogController(std::function<platform::Timestamp()> now);

    // The first failing check's message, or none when `rule` may be saved beside
    // `otherRules` (the family's rules as stored; `rule`'s own stored copy among them is
    // skipped).
    std::optional<QString> validate(const std::vector<ModeRule>& otherRules, const ModeRule& rule) const;

    // Whether `other` governs some member, mode and device that `rule` governs too, with
    // the same kind; a rule is never related to itself (same id).
    static bool isRelated(const ModeRule& other, const ModeRule& rule);
    // Whether the lists name a common entry: "ALL" on either side matches anything.
    static bool shares(const QStringList& ruleIds, const QStringList& otherIds);

    // The overlap message naming `calendar`.
    QString overlapMessage(const Calendar& calendar) const;

private:
    std::function<platform::Timestamp()> now_;
};
