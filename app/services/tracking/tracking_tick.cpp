/*
 * Works out what one tick means for an open session, without touching any state of its own: the
 * caller passes an Input and gets back a decision with a session copy. The run method takes a
 * verdict first, then picks between stopping, restarting and simply charging the elapsed seconds.
 * Charging and the choice between free and token time are shared with nextDue, which plays future
 * ticks on copies to find the second at which the next one must fall. Both therefore depend on
 * charging having no side effects.
 */
#include "app/services/tracking/tracking_tick.h"

#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/services/mode_rule_service.h"
#include "app/services/tracking/tracking_charge.h"
#include "app/utils/loc_key.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"service_tracking"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QString trackingTickLegality(bool allowed) { return allowed ? u"allowed"_s : u"disallowed"_s; }

}  // namespace

// Compares full calendar dates against the session's creation, not its last update. A session
// created at 23:59 has changed day at 00:01, though only two minutes passed.
bool TrackingTick::dayChanged(const Session& session, const platform::Timestamp& now) {
    return TimestampExtensions::toDateTime(now).date() != TimestampExtensions::toDateTime(session.createdAt).date();
}

// The gap is absolute, so a clock set back counts like one set forward. Since charge moves
// updatedAt to the tick's time, the gap is normally one tick interval; a threshold below that
// interval would turn ordinary ticks into restarts.
bool TrackingTick::clockJumped(const Session& session, const platform::Timestamp& now) {
    const double apart =
        std::abs(double(now.millisecondsSinceEpoch() - session.updatedAt.millisecondsSinceEpoch())) / 1000.0;
    return apart > kClockJumpSeconds;
}

QString TrackingTick::Outcome::reason() const {
    if (kind == Kind::Stop) return validation.text();
    if (kind != Kind::Restart || !restart) return {};
    switch (*restart) {
    case TrackingRestart::legalityChanged:
        // The inner call puts in the old state and the outer one the new, so their order matters:
        // a session opened as illegal that is now permitted gives "disallowed", then "allowed".
        return StringExtensions::inject(StringExtensions::inject(loc(u"action_restart_session_legality"_s),
                                                                 trackingTickLegality(!session.illegally)),
                                        trackingTickLegality(validation.isAllowed()));
    case TrackingRestart::clockJumped: return loc(u"action_time_correction"_s);
    case TrackingRestart::dayChanged: return loc(u"action_day_changed"_s);
    }
    return {};
}

// The verdict is taken on the sessions before this tick's seconds are added. With
// checkRestartConditions off, the seconds are charged whatever the verdict says.
TrackingTick::Outcome TrackingTick::run(const Input& input) const {
    TrackingValidation::Moment moment{TimestampExtensions::toDateTime(input.now), input.account.accountId,
                                      input.avatarTokensLeft, input.activities};
    Outcome outcome;
    outcome.validation =
        validation_.tickValidationNew(input.avatar, input.mode, input.device, input.rules, input.sessions, moment);
    outcome.session = input.session;
    if (input.checkRestartConditions) {
        // A restart hands back the session as it came in, with none of this tick's seconds
        // charged.
        const auto restart = [&outcome](TrackingRestart why) {
            outcome.kind = Kind::Restart;
            outcome.restart = why;
            return outcome;
        };
        if (!outcome.validation.isAllowed()) {
            // Used up to now: the seconds since the last tick are charged before the stop,
            // so none goes missing, under the rule that was in force when they began (not
            // one that now forbids the computer).
            outcome.kind = Kind::Stop;
            auto ruleThen =
                modeRules_.findMatchedRule(input.rules, TimestampExtensions::toDateTime(input.session.updatedAt),
                                           input.avatar.id, input.device.id, input.mode.id);
            // Without a rule, charge falls back to the multipliers of the mode and avatar.
            if (ruleThen && ruleThen->ruleType == ModeRuleType::RESTRICTED) ruleThen.reset();
            // The verdict's ruleSpent is left out because it belongs to the rule matched now, not
            // to the earlier one.
            outcome.session = charge(input, moment, ruleThen);
            return outcome;
        }
        if (outcome.validation.isAllowed() == input.session.illegally) return restart(TrackingRestart::legalityChanged);
        if (clockJumped(input.session, input.now)) return restart(TrackingRestart::clockJumped);
        if (dayChanged(input.session, input.now)) return restart(TrackingRestart::dayChanged);
    }
    outcome.session = charge(input, moment, outcome.validation.rule, outcome.validation.ruleSpent);
    return outcome;
}

// Replays each second up to and including the horizon and returns the first that needs a tick. A
// Due with a verdict means use ends there; one without means only that free time turns into token
// time. A horizon of 20 can cost 41 verdicts: one for second 0 and two for each later second.
std::optional<TrackingTick::Due> TrackingTick::nextDue(const Input& input, qint64 horizon) const {
    // The balance already counts the tokens of the session's copy in the day's list, when
    // that copy is marked unpaid.
    double counted = 0;
    for (const Session& listed : input.sessions)
        if (listed.id == input.session.id && listed.paid == false) counted = listed.timeInTokens;
    // The day's sessions with the input's last, where each second's charged copy goes in turn.
    std::vector<Session> day;
    day.reserve(input.sessions.size() + 1);
    // The listed copy is dropped so that the session isn't counted twice. The input's own copy
    // must stay last, because the loop swaps through day.back().
    for (const Session& listed : input.sessions)
        if (listed.id != input.session.id) day.push_back(listed);
    day.push_back(input.session);
    const auto verdictOn = [&](const Session& session, const std::vector<Session>& sessions,
                               const TrackingValidation::Moment& at) {
        TrackingValidation::Moment moment = at;
        // Only tokens beyond those already counted are taken off: with a balance of 10, 4 counted
        // and 6 on the charged copy, 8 are left.
        moment.avatarTokensLeft = input.avatarTokensLeft - (session.timeInTokens - counted);
        return validation_.tickValidationNew(input.avatar, input.mode, input.device, input.rules, sessions, moment);
    };
    for (qint64 second = 0; second <= horizon; ++second) {
        const platform::Timestamp at = TimestampExtensions::add(input.now, std::chrono::seconds(second));
        const TrackingValidation::Moment moment{TimestampExtensions::toDateTime(at), input.account.accountId,
                                                input.avatarTokensLeft, input.activities};
        if (second == 0) {
            if (auto verdict = verdictOn(input.session, day, moment); !verdict.isAllowed())
                return Due{0, std::move(verdict)};
            continue;
        }
        // The tick of that second: it decides on the session as charged so far, then
        // charges the seconds since and decides again.
        auto before = verdictOn(input.session, day, moment);
        if (!before.isAllowed()) return Due{second, std::move(before)};
        // Charging starts from the input session each time, so second 7 charges seven seconds in
        // one go, as a real tick would, and not one more on top of second 6.
        const Input later{input.account, input.avatar, input.mode, input.device, input.session, input.rules, day,
                          input.activities, at, double(second), input.avatarTokensLeft, input.online,
                          // The program's own window may leave the front at any moment:
                          // the earliest end is foreseen, a later tick finds it free.
                          false, true};
        const bool paidBefore = paysWithTokens(later, day, moment.now, before.rule, before.ruleSpent);
        Session charged = charge(later, moment, before.rule, before.ruleSpent);
        std::swap(day.back(), charged);
        auto after = verdictOn(day.back(), day, moment);
        // Here ruleSpent is omitted, since it predates the charge; the time is counted again from
        // the day holding the charged copy. If free time is used up once 12 seconds are charged,
        // the result is second 12 with no verdict.
        const bool paidAfter = paysWithTokens(later, day, moment.now, before.rule);
        // Puts the uncharged session back, which the next second's first verdict relies on.
        std::swap(day.back(), charged);
        if (!after.isAllowed()) return Due{second, std::move(after)};
        // A tick then charges the free seconds as free and the later ones as paid.
        if (!paidBefore && paidAfter) return Due{second, std::nullopt};
    }
    return std::nullopt;
}

Session TrackingTick::charge(const Input& input, const TrackingValidation::Moment& moment,
                             const std::optional<ModeRule>& rule, std::optional<qint64> ruleSpent) const {
    const Session& open = input.session;
    // A negative elapsed time would take seconds off the counters.
    double elapsed = std::max(0.0, input.elapsedSeconds);
    const TrackingCharge::Context context{moment.now, input.appInFront, !input.account.isFreeUseInFrontDisabled()};

    Result<session_info::SessionInfo> multipliers;
    std::optional<QString> ruleName;
    if (rule) {
        ruleName = rule->getDisplayName(input.activities);
        multipliers = ModeRuleService::getMultiplier(*rule, input.sessions);
    } else {
        multipliers = open.illegally
                          ? TrackingCharge::calculateIllegalMultiplier(input.mode, input.avatar, input.sessions)
                          : TrackingCharge::calculateMultiplier(input.mode, input.avatar, input.sessions);
    }

    Session session = open;
    // A failed result can still carry a body, and a changed concurrency multiplier in it is reason
    // enough to recalculate.
    const bool concurrencyMoved = multipliers.body && multipliers.body->concurrencyMplr != open.info.concurrencyMplr;
    if (input.appInFront || multipliers.isSucceed || concurrencyMoved) {
        auto charged = TrackingCharge::recalculateSpentTime(multipliers.body.value_or(session_info::SessionInfo{}),
                                                            session, elapsed, ruleName, context);
        // The recalculation may return a different number of seconds, and the counters below must
        // use that number.
        elapsed = charged.seconds;
        session = std::move(charged.session);
    } else {
        session = session.addNewHistoricalMultiplier(
            moment.now, elapsed, TrackingCharge::note(u"regular"_s, ruleName.value_or(TrackingCharge::sessionLabel())),
            1);
    }

    if (input.online)
        session = session.copyWith({.secondsOnline = session.secondsOnline + elapsed});
    else
        session = session.copyWith({.secondsOffline = session.secondsOffline + elapsed});

    // The whole elapsed span is either free or paid, never split, which is why nextDue looks for
    // the turning point.
    if (paysWithTokens(input, input.sessions, moment.now, rule, ruleSpent)) {
        session = session.copyWith({.secondsOnPoints = session.secondsOnPoints + elapsed});
        // Runs after secondsOnPoints has grown, because the result replaces timeInTokens instead
        // of being added to it.
        const auto tokens = rule ? ModeRuleService::spentTimeInTokens(*rule, session)
                                 : TrackingCharge::timeToTokens(input.avatar, session);
        if (tokens.isSucceed && tokens.body) session = session.copyWith({.timeInTokens = *tokens.body, .paid = false});
    }
    // The next clock-jump check and the rule lookup on a stop both start from this time.
    return session.copyWith({.updatedAt = input.now});
}

bool TrackingTick::paysWithTokens(const Input& input, const std::vector<Session>& sessions, const QDateTime& now,
                                  const std::optional<ModeRule>& rule, std::optional<qint64> ruleSpent) const {
    // A spent figure already at hand saves counting the sessions again; it is used only together
    // with a rule.
    if (rule && ruleSpent) return !modeRules_.isAvatarHasFreeTime(*ruleSpent, *rule).isSucceed;
    if (rule) return !modeRules_.isAvatarHasFreeTime(input.avatar.id, *rule, sessions).isSucceed;
    // Without a rule, only a shortage of avatar time means tokens; any other result counts as
    // free.
    return TrackingValidation::isThereTimeInAvatarOrProfile(input.mode, input.avatar, sessions, now).shortage ==
           TimeShortage::avatarTime;
}
