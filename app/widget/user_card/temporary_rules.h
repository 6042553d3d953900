#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/rule/mode_rule.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QObject;

// A child's temporary block and access pass, as the parent's screens see them: finds
// the one in force now among the child's rules (by type and exact name), and lifts it
// by deleting the rule and, once the store has taken it, logging the one action and
// telling so; a refused delete shows an error and logs nothing. A second request while
// a rule's delete runs is ignored, as it would log the change twice.
class TemporaryRules {
public:
    enum class Kind { unblock, revokeAccessPass };

    // The names the block and access-pass dialogs give the rules they make.
    static inline const QString kBlockRuleName = QStringLiteral("User Temporarily Blocked");
    static inline const QString kAccessPassRuleName = QStringLiteral("Temporary Access Pass");

    // The rules with a calendar that covers `now`, in their order.
    static std::vector<ModeRule> inForce(const std::vector<ModeRule>& rules, const QDateTime& now);
    // The first rule in force now that is the child's block, or access pass.
    static std::optional<ModeRule> currentBlock(const std::vector<ModeRule>& rules, const QDateTime& now);
    static std::optional<ModeRule> currentPass(const std::vector<ModeRule>& rules, const QDateTime& now);
    // The same among rules already known to be in force.
    static std::optional<ModeRule> blockAmong(const std::vector<ModeRule>& rulesInForce);
    static std::optional<ModeRule> passAmong(const std::vector<ModeRule>& rulesInForce);

    struct Dependencies {
        std::function<QCoro::Task<bool>(QString ruleId)> deleteRule;
        std::function<void(const QString& reason, const QString& targetUserId)> logRuleAction;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    // `context` ends the toast when it goes first; the log entry is written regardless.
    void lift(QObject* context, const Dependencies& dependencies, const ModeRule& rule, Kind kind, const Avatar& child);

private:
    QSet<QString> lifting_;  // rules whose delete is under way
};
