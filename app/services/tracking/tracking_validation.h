#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/utils/result.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class ModeRuleService;

// Whether a child may use a mode now: the parents' rules first, then the mode's own
// schedule, its block switch, the daily allowances and the child's tokens. Every
// answer is a Result whose message is shown to the child.
class TrackingValidation {
public:
    // The moment and the family facts the checks read besides their arguments.
    struct Moment {
        QDateTime now;  // corrected now in the family zone
        std::optional<QString> accountId;
        double avatarTokensLeft = 0;
        std::vector<Activity> activities;  // the child's current activities (rule names)
    };

    explicit TrackingValidation(const ModeRuleService& modeRules) : modeRules_(modeRules) {}

    // The body is the rule that decided, when one did.
    Result<ModeRule> tickValidationNew(const Avatar& avatar, const Profile& mode, const Device& device,
                                       const std::vector<ModeRule>& rules, const std::vector<Session>& sessions,
                                       const Moment& moment) const;
    // The decision when no rule applies; never a body.
    static Result<ModeRule> tickValidation(const Avatar& avatar, const Profile& mode,
                                           const std::vector<Session>& sessions, const Moment& moment);
    // The body is the number of the mode's slots open now.
    static Result<qint64> isValidSchedule(const Profile& mode, const QDateTime& now);
    // The body is the seconds left today; `errorBody` says which allowance ran out.
    static Result<double> isThereTimeInAvatarOrProfile(const Profile& mode, const Avatar& avatar,
                                                       const std::vector<Session>& sessions, const QDateTime& now);
    // The body is the balance, to the cent.
    static Result<double> areThereTokens(const Avatar& avatar, double avatarTokensLeft);

private:
    const ModeRuleService& modeRules_;
};
