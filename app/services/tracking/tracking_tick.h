#pragma once

#include "app/model/account.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/services/tracking/tracking_validation.h"
#include "app/utils/result.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

class ModeRuleService;

// One tick of the open session, without the store or the host: it decides whether the
// session goes on, stops or must be replaced by a new one, and when it goes on, charges
// the seconds since its last tick. The tracking service gathers the inputs, acts on
// the outcome and writes the charged session. The wall clock decides days, slots, rules
// and jumps; the seconds charged are measured on the monotonic clock by the caller, so
// setting the clock never counts as use nor makes use free.
class TrackingTick {
public:
    // More than this many seconds between the session's last tick and now is a jump of
    // the clock, not use: the session is replaced rather than charged.
    static constexpr double kClockJumpSeconds = 600;

    struct Input {
        const Account& account;
        const Avatar& avatar;
        const Profile& mode;
        const Device& device;
        const Session& session;
        const std::vector<ModeRule>& rules;
        const std::vector<Session>& sessions;  // the child's sessions today
        const std::vector<Activity>& activities;
        platform::Timestamp now;  // corrected now
        // Whole seconds since the session's last tick on the monotonic clock; below 0
        // counts as 0.
        double elapsedSeconds = 0;
        double avatarTokensLeft = 0;
        bool online = false;
        bool appInFront = false;
        bool checkRestartConditions = true;
    };

    enum class Kind { Stop, Restart, Charged };
    struct Outcome {
        Kind kind = Kind::Charged;
        TrackingVerdict validation;  // a stop's reason
        std::optional<TrackingRestart> restart;
        // The charged session (Charged, and Stop: the seconds up to the stop were used),
        // else the session as given.
        Session session;
        // The text of a stop's or a restart's reason, for the action log.
        QString reason() const;
    };

    // The next moment a tick is due before the regular one: the session is refused then
    // (`refusal`), or its free time ends then and tokens pay for it from then on.
    struct Due {
        qint64 inSeconds = 0;  // from the input's moment
        std::optional<TrackingVerdict> refusal;
    };

    explicit TrackingTick(const ModeRuleService& modeRules) : modeRules_(modeRules), validation_(modeRules) {}

    Outcome run(const Input& input) const;

    // The first whole second, at most `horizon` seconds after the input's moment, at which
    // the input's session, charged up to then as a tick would charge it, is refused (0: it
    // is refused already) or has used up its free time. The same checks as a tick's, on the
    // same figures, with the input's session in place of its copy in the day's sessions and
    // the balance less the tokens charged since that copy. Time that another computer
    // charges meanwhile is not foreseen; the regular ticks see it.
    std::optional<Due> nextDue(const Input& charged, qint64 horizon) const;

    // The family-zone date of `now` is not the date the session was created on.
    static bool dayChanged(const Session& session, const platform::Timestamp& now);
    static bool clockJumped(const Session& session, const platform::Timestamp& now);

    const TrackingValidation& validation() const { return validation_; }

private:
    // Whether the seconds charged at `now` on top of `sessions` are paid with tokens.
    // `ruleSpent`: the rule's spent seconds over these same sessions, when a verdict on
    // them already counted it.
    bool paysWithTokens(const Input& input, const std::vector<Session>& sessions, const QDateTime& now,
                        const std::optional<ModeRule>& rule, std::optional<qint64> ruleSpent = std::nullopt) const;
    Session charge(const Input& input, const TrackingValidation::Moment& moment, const std::optional<ModeRule>& rule,
                   std::optional<qint64> ruleSpent = std::nullopt) const;

    const ModeRuleService& modeRules_;
    TrackingValidation validation_;
};
