#include "app/services/tracking/tracking_validation.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/duration_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/model/time_slot.h"
#include "app/services/mode_rule_service.h"
#include "app/utils/loc_key.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"service_tracking"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QString trackingValidationHm(double seconds) { return IntExtensions::formatSecondsToHm(qint64(seconds)); }

// Seconds used today, whole seconds (the stored counters carry one decimal).
double trackingValidationUsed(const std::vector<Session>& sessions, const auto& counts) {
    double used = 0;
    for (const Session& session : sessions)
        if (counts(session)) used += session.secondsOffline + session.secondsOnline;
    return std::trunc(used);
}

}  // namespace

Result<ModeRule> TrackingValidation::tickValidationNew(const Avatar& avatar, const Profile& mode, const Device& device,
                                                       const std::vector<ModeRule>& rules,
                                                       const std::vector<Session>& sessions,
                                                       const Moment& moment) const {
    const auto rule = modeRules_.findMatchedRule(rules, moment.now, avatar.id, device.id, mode.id);
    if (!rule) {
        if (mode.isAvatarRegistered(avatar.id, moment.accountId)) return tickValidation(avatar, mode, sessions, moment);
        return {false,
                StringExtensions::inject(
                    StringExtensions::inject(loc(u"error_mode_disabled_for_user"_s), mode.displayName()), avatar.name)};
    }
    if (rule->ruleType == ModeRuleType::RESTRICTED) return {false, rule->getDisplayName(moment.activities), rule};
    const bool free = modeRules_.isAvatarHasFreeTime(avatar.id, *rule, sessions).isSucceed;
    const bool paid = ModeRuleService::isAvatarHasPaidTime(avatar.id, *rule, sessions).isSucceed;
    const bool tokens = areThereTokens(avatar, moment.avatarTokensLeft).isSucceed;
    if (free || (paid && tokens)) return {true, u"Everything is ok"_s, rule};
    return {false, StringExtensions::inject(loc(u"error_validation_time_failed"_s), avatar.name), rule};
}

Result<ModeRule> TrackingValidation::tickValidation(const Avatar& avatar, const Profile& mode,
                                                    const std::vector<Session>& sessions, const Moment& moment) {
    if (const auto schedule = isValidSchedule(mode, moment.now); !schedule.isSucceed) return {false, schedule.message};
    if (mode.blocked) return {false, StringExtensions::inject(loc(u"error_mode_disabled"_s), mode.displayName())};
    const auto time = isThereTimeInAvatarOrProfile(mode, avatar, sessions, moment.now);
    const QString reason = time.errorBody.value_or(QString());
    if (reason == u"out_mode_time")
        return {false, StringExtensions::inject(loc(u"error_out_mode_time_msg"_s), mode.displayName())};
    if (reason == u"out_avatar_max_time")
        return {false, StringExtensions::inject(loc(u"error_out_avatar_max_time_msg"_s), avatar.name)};
    if (reason == u"out_avatar_time" && !areThereTokens(avatar, moment.avatarTokensLeft).isSucceed)
        return {false, StringExtensions::inject(loc(u"error_validation_no_time_avatar"_s), avatar.name)};
    return {true, u"Everything is ok"_s};
}

Result<qint64> TrackingValidation::isValidSchedule(const Profile& mode, const QDateTime& now) {
    if (mode.timeSlots.empty())
        return {false, StringExtensions::inject(loc(u"error_profile_time_slots_empty"_s), mode.displayName())};
    const QString day = TimeSlot::weekdayKey(now.date().dayOfWeek());
    std::vector<const TimeSlot*> today;
    for (const TimeSlot& slot : mode.timeSlots)
        if (slot.days.contains(day)) today.push_back(&slot);
    if (today.empty()) return {false, StringExtensions::inject(loc(u"schedule_error_not_found"_s), day.toUpper())};
    const qint64 second = now.time().msecsSinceStartOfDay() / 1000;
    const auto open = std::count_if(today.begin(), today.end(), [second](const TimeSlot* slot) {
        const qint64 start = slot->startTimeInSeconds();
        const qint64 end = slot->endTimeInSeconds();
        return (start == 0 && end == 0) || (start <= second && (end == 0 || second < end));
    });
    if (open == 0) return {false, loc(u"schedule_error_not_found_at_time"_s)};
    return {true,
            u"Found "_s + QString::number(open) + u" schedules for "_s + day + u" at "_s +
                TZDateTimeExtensions::toShortFriendlyTime(now),
            qint64(open)};
}

Result<double> TrackingValidation::isThereTimeInAvatarOrProfile(const Profile& mode, const Avatar& avatar,
                                                                const std::vector<Session>& sessions,
                                                                const QDateTime& now) {
    // The rest of the calendar day: 23 or 25 hours long on a clock-change day.
    const QDateTime nextMidnight = QDateTime(now.date().addDays(1), QTime(0, 0), now.timeZone());
    const double tillEnd = double(std::max<qint64>(0, now.secsTo(nextMidnight)));
    if (mode.multiplier == 0 || avatar.multiplier == 0)
        return {true, StringExtensions::inject(loc(u"time_left_till_end_day"_s), trackingValidationHm(tillEnd)),
                tillEnd};

    const double modeUsed =
        trackingValidationUsed(sessions, [&mode](const Session& s) { return mode.id && s.profileId == *mode.id; });
    const double modeLimit = double(mode.allowances.get(now).limitSeconds);
    if (modeUsed >= modeLimit) {
        QString text = StringExtensions::inject(loc(u"error_time_out_for_profile"_s), mode.displayName());
        text = StringExtensions::inject(StringExtensions::inject(text, trackingValidationHm(modeUsed)),
                                        trackingValidationHm(modeLimit));
        return {false, text, std::nullopt, u"out_mode_time"_s};
    }
    const double avatarUsed =
        trackingValidationUsed(sessions, [&avatar](const Session& s) { return s.avatarId == avatar.id; });
    const auto& allowance = avatar.allowances.get(now);
    const auto outOfTime = [&](double limit, const QString& errorBody) -> Result<double> {
        const QString text = StringExtensions::inject(
            StringExtensions::inject(loc(u"error_time_out_total"_s), trackingValidationHm(avatarUsed)),
            trackingValidationHm(limit));
        return {false, text, std::nullopt, errorBody};
    };
    if (avatarUsed >= double(allowance.maxSeconds))
        return outOfTime(double(allowance.maxSeconds), u"out_avatar_max_time"_s);
    if (avatarUsed >= double(allowance.limitSeconds))
        return outOfTime(double(allowance.limitSeconds), u"out_avatar_time"_s);

    const double modeLeft = modeLimit - modeUsed;
    const double left = std::min({double(allowance.limitSeconds) - avatarUsed, modeLeft, tillEnd});
    if (left == modeLeft)
        return {true,
                StringExtensions::inject(StringExtensions::inject(loc(u"time_left_for_mode"_s), mode.displayName()),
                                         trackingValidationHm(left)),
                left};
    return {true, StringExtensions::inject(loc(u"time_left_for_today"_s), trackingValidationHm(left)), left};
}

Result<double> TrackingValidation::areThereTokens(const Avatar& avatar, double avatarTokensLeft) {
    const double balance = DoubleExtensions::toPrecision(avatarTokensLeft, 2);
    const QString message = StringExtensions::inject(loc(u"token_balance_is"_s), balance);
    return {!(balance < -double(avatar.debitTokens)), message, balance};
}
