#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/rule/mode_rule.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QObject;

// Lifts a child's block or access pass from a parent's screen: deletes the rule and,
// once the store has taken it, logs the one action and tells so; a refused delete shows
// an error and logs nothing. A second request while a rule's delete runs is ignored, as
// it would log the change twice.
class TemporaryRuleLift {
public:
    enum class Kind { unblock, revokeAccessPass };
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
