/*
 * Picks a child's temporary block or access pass out of the rules and lifts it. The lookups first
 * keep the rules whose calendars match the given time, then take the first with the right type and
 * name; the "Among" variants skip the calendar step for a caller that has already done it. lift()
 * marks the rule as busy, starts the delete and its log entry as one task, and clears the mark and
 * shows the toast when the result comes back.
 */
#include "app/widget/user_card/temporary_rules.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Deletes the rule and, once the store has taken it, logs the change; nothing here
// touches the screen, so the log entry is written even when the screen has gone.
QCoro::Task<bool> deleteThenLog(std::function<QCoro::Task<bool>(QString)> deleteRule,
                                std::function<void(const QString&, const QString&)> logRuleAction, QString ruleId,
                                QString reason, QString targetUserId) {
    // The parameters are taken by value because they must outlive the suspension below: the
    // caller's references and dependencies may be gone by the time the delete answers.
    auto deleting = deleteRule(ruleId);
    const bool deleted = co_await std::move(deleting);
    if (deleted && logRuleAction) logRuleAction(reason, targetUserId);
    co_return deleted;
}

std::optional<ModeRule> temporaryRuleNamed(const std::vector<ModeRule>& rulesInForce, ModeRuleType type,
                                           const QString& name) {
    for (const ModeRule& rule : rulesInForce)
        if (rule.ruleType == type && rule.name == name) return rule;
    return std::nullopt;
}

}  // namespace

std::vector<ModeRule> TemporaryRules::inForce(const std::vector<ModeRule>& rules, const QDateTime& now) {
    std::vector<ModeRule> matched;
    for (const ModeRule& rule : rules)
        if (std::any_of(rule.calendars.begin(), rule.calendars.end(),
                        [&now](const Calendar& calendar) { return calendar.isMatched(now); }))
            matched.push_back(rule);
    return matched;
}

std::optional<ModeRule> TemporaryRules::currentBlock(const std::vector<ModeRule>& rules, const QDateTime& now) {
    return blockAmong(inForce(rules, now));
}

std::optional<ModeRule> TemporaryRules::blockAmong(const std::vector<ModeRule>& rulesInForce) {
    return temporaryRuleNamed(rulesInForce, ModeRuleType::RESTRICTED, kBlockRuleName);
}

std::optional<ModeRule> TemporaryRules::currentPass(const std::vector<ModeRule>& rules, const QDateTime& now) {
    return passAmong(inForce(rules, now));
}

std::optional<ModeRule> TemporaryRules::passAmong(const std::vector<ModeRule>& rulesInForce) {
    return temporaryRuleNamed(rulesInForce, ModeRuleType::ALLOWED, kAccessPassRuleName);
}

void TemporaryRules::lift(QObject* context, const Dependencies& dependencies, const ModeRule& rule, Kind kind,
                             const Avatar& child) {
    // A rule without an id cannot be deleted, so the request ends here with no toast and no log
    // entry.
    if (!rule.id || !dependencies.deleteRule) return;
    const QString ruleId = *rule.id;
    if (lifting_.contains(ruleId)) return;
    // Marked before the task is started, so a repeated request finds the mark however soon the
    // delete finishes.
    lifting_.insert(ruleId);
    const QString name = child.name;
    // Stored in English, as other clients read them.
    const QString reason = kind == Kind::unblock ? u"All modes for "_s + name + u" have been unblocked"_s
                                                 : u"Access pass for "_s + name + u" have been revoken"_s;
    auto task = deleteThenLog(dependencies.deleteRule, dependencies.logRuleAction, ruleId, reason, child.userId);
    // The callback works on `lifting_` through `this`, so this object must stay alive for as long
    // as the callback can run.
    guarded(context, std::move(task), [this, showToast = dependencies.showToast, ruleId, kind, name](bool lifted) {
        // Cleared on failure as well, so the parent can try again, and before the toast check, so
        // a host without toasts does not leave the rule marked.
        lifting_.remove(ruleId);
        if (!showToast) return;
        if (!lifted) {
            const QString failure = kind == Kind::unblock
                                        ? locText(u"block_user_dialog"_s, u"unblock_failed_msg"_s)
                                        : locText(u"access_pass_user_dialog"_s, u"revoke_failed_msg"_s);
            showToast(StringExtensions::inject(failure, name), ToastType::ERROR);
            return;
        }
        const QString done = kind == Kind::unblock
                                 ? locText(u"block_user_dialog"_s, u"successfully_unblocked_msg"_s)
                                 : locText(u"access_pass_user_dialog"_s, u"successfully_revoked_msg_new"_s);
        showToast(StringExtensions::inject(done, name), ToastType::SUCCESS);
    });
}
