#include "app/dialogs/mode_rule/mode_rule_dialog_controller.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace {

const QString kModeRuleAll = u"ALL"_s;

QString modeRuleDialogText(const QString& key) { return locText(u"mode_rule_dialog"_s, key); }

}  // namespace

ModeRuleDialogController::ModeRuleDialogController(std::function<platform::Timestamp()> now) : now_(std::move(now)) {}

bool ModeRuleDialogController::shares(const QStringList& ruleIds, const QStringList& otherIds) {
    if (ruleIds.contains(kModeRuleAll) || otherIds.contains(kModeRuleAll)) return true;
    for (const QString& id : otherIds)
        if (ruleIds.contains(id)) return true;
    return false;
}

bool ModeRuleDialogController::isRelated(const ModeRule& other, const ModeRule& rule) {
    if (other.ruleType != rule.ruleType) return false;
    // A rule without id is new, so it differs from every stored one.
    if (rule.id && other.id == rule.id) return false;
    return shares(rule.avatars, other.avatars) && shares(rule.modes, other.modes) && shares(rule.devices, other.devices);
}

QString ModeRuleDialogController::overlapMessage(const Calendar& calendar) const {
    QString text = modeRuleDialogText(u"error_calendar_overlap"_s);
    return text.replace(u"{name}"_s, calendar.prettyTitle(now_()));
}

std::optional<QString> ModeRuleDialogController::validate(const std::vector<ModeRule>& otherRules,
                                                          const ModeRule& rule) const {
    if (rule.modes.isEmpty()) return modeRuleDialogText(u"error_no_mode_selected"_s);
    if (rule.avatars.isEmpty()) return modeRuleDialogText(u"error_no_avatar_selected"_s);
    if (rule.devices.isEmpty()) return modeRuleDialogText(u"error_no_device_selected"_s);
    if (rule.calendars.empty()) return modeRuleDialogText(u"error_no_calendar"_s);
    const std::vector<Calendar> ownClashes = Calendar::overlapCalendars(rule.calendars);
    if (!ownClashes.empty()) return overlapMessage(ownClashes.front());
    // Only a clash with one of this rule's own times stops it: two other rules that
    // clash with each other are theirs to mend, and would otherwise make every related
    // rule unsavable. The first such calendar in the family's order is named, as the
    // combined list of others followed by this rule's would name it.
    for (const ModeRule& other : otherRules) {
        if (!isRelated(other, rule)) continue;
        for (const Calendar& theirs : other.calendars) {
            for (const Calendar& mine : rule.calendars) {
                // The same schedule in value is not a clash.
                if (theirs == mine) continue;
                if (theirs.clashesWith(mine)) return overlapMessage(theirs);
            }
        }
    }
    return std::nullopt;
}
