#include "app/services/tracking/tracking_tick.h"

#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/services/mode_rule_service.h"
#include "app/services/tracking/tracking_charge.h"
#include "app/utils/loc_key.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"service_tracking"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QString trackingTickLegality(bool allowed) { return allowed ? u"allowed"_s : u"disallowed"_s; }

}  // namespace

bool TrackingTick::dayChanged(const Session& session, const platform::Timestamp& now) {
    return TimestampExtensions::toDateTime(now).date() != TimestampExtensions::toDateTime(session.createdAt).date();
}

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
        return StringExtensions::inject(StringExtensions::inject(loc(u"action_restart_session_legality"_s),
                                                                 trackingTickLegality(!session.illegally)),
                                        trackingTickLegality(validation.isAllowed()));
    case TrackingRestart::clockJumped: return loc(u"action_time_correction"_s);
    case TrackingRestart::dayChanged: return loc(u"action_day_changed"_s);
    }
    return {};
}

TrackingTick::Outcome TrackingTick::run(const Input& input) const {
    TrackingValidation::Moment moment{TimestampExtensions::toDateTime(input.now), input.account.accountId,
                                      input.avatarTokensLeft, input.activities};
    Outcome outcome;
    outcome.validation =
        validation_.tickValidationNew(input.avatar, input.mode, input.device, input.rules, input.sessions, moment);
    outcome.session = input.session;
    if (input.checkRestartConditions) {
        const auto restart = [&outcome](TrackingRestart why) {
            outcome.kind = Kind::Restart;
            outcome.restart = why;
            return outcome;
        };
        if (!outcome.validation.isAllowed()) {
            outcome.kind = Kind::Stop;
            return outcome;
        }
        if (outcome.validation.isAllowed() == input.session.illegally) return restart(TrackingRestart::legalityChanged);
        if (clockJumped(input.session, input.now)) return restart(TrackingRestart::clockJumped);
        if (dayChanged(input.session, input.now)) return restart(TrackingRestart::dayChanged);
    }
    outcome.session = charge(input, moment, outcome.validation.rule);
    return outcome;
}

Session TrackingTick::charge(const Input& input, const TrackingValidation::Moment& moment,
                             const std::optional<ModeRule>& rule) const {
    const Session& open = input.session;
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
    const bool concurrencyMoved = multipliers.body && multipliers.body->concurrencyMplr != open.info.concurrencyMplr;
    if (input.appInFront || multipliers.isSucceed || concurrencyMoved) {
        auto charged = TrackingCharge::recalculateSpentTime(multipliers.body.value_or(session_info::SessionInfo{}),
                                                            session, elapsed, ruleName, context);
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

    if (rule) {
        if (!modeRules_.isAvatarHasFreeTime(input.avatar.id, *rule, input.sessions).isSucceed) {
            session = session.copyWith({.secondsOnPoints = session.secondsOnPoints + elapsed});
            if (const auto tokens = ModeRuleService::spentTimeInTokens(*rule, session); tokens.isSucceed && tokens.body)
                session = session.copyWith({.timeInTokens = *tokens.body, .paid = false});
        }
    } else {
        const auto time =
            TrackingValidation::isThereTimeInAvatarOrProfile(input.mode, input.avatar, input.sessions, moment.now);
        if (time.shortage == TimeShortage::avatarTime) {
            session = session.copyWith({.secondsOnPoints = session.secondsOnPoints + elapsed});
            if (const auto tokens = TrackingCharge::timeToTokens(input.avatar, session);
                tokens.isSucceed && tokens.body)
                session = session.copyWith({.timeInTokens = *tokens.body, .paid = false});
        }
    }
    return session.copyWith({.updatedAt = input.now});
}
