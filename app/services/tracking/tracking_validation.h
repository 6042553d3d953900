#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/services/tracking/tracking_reason.h"
#include "app/utils/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ModeRuleService;

// The time a child has left today, or which allowance ran out.
struct TimeLeft {
    TimeShortage shortage = TimeShortage::none;
    double seconds = 0;  // left today, when nothing ran out
    double used = 0;     // of the allowance that ran out
    double limit = 0;
    bool limitedByMode = false;  // the mode's allowance is what is left
    bool untilDayEnd = false;    // a multiplier of 0: the rest of the day is free
    bool hasTime() const { return shortage == TimeShortage::none; }
};

// Whether a child may use a mode now, as a value: its text is made where it is shown.
struct TrackingVerdict {
    TrackingRefusal reason = TrackingRefusal::allowed;
    std::optional<ModeRule> rule;  // the rule that decided, when one did
    QStringList names;             // what the text names, in order: a mode, the child, a rule or a weekday
    // The seconds the child used today in the deciding rule's modes, over the sessions the
    // verdict was given on (a tick charging those same sessions asks it again).
    std::optional<qint64> ruleSpent;
    bool isAllowed() const { return reason == TrackingRefusal::allowed; }
    // The text for the child and the action log.
    QString text() const;
};

// Whether a child may use a mode now: the parents' rules first, then the mode's own
// schedule, its block switch, the daily allowances and the child's tokens.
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

    TrackingVerdict tickValidationNew(const Avatar& avatar, const Profile& mode, const Device& device,
                                      const std::vector<ModeRule>& rules, const std::vector<Session>& sessions,
                                      const Moment& moment) const;
    // The decision when no rule applies; never a rule.
    static TrackingVerdict tickValidation(const Avatar& avatar, const Profile& mode,
                                          const std::vector<Session>& sessions, const Moment& moment);
    // The verdict on the mode's slots: `allowed`, `noTimeSlots`, `noSlotToday` or `noSlotNow`.
    static TrackingVerdict isValidSchedule(const Profile& mode, const QDateTime& now);
    static TimeLeft isThereTimeInAvatarOrProfile(const Profile& mode, const Avatar& avatar,
                                                 const std::vector<Session>& sessions, const QDateTime& now);
    // The text of the time left or of the allowance that ran out.
    static QString timeLeftText(const TimeLeft& time, const Profile& mode);
    // The body is the balance, to the cent.
    static Result<double> areThereTokens(const Avatar& avatar, double avatarTokensLeft);

private:
    const ModeRuleService& modeRules_;
};
