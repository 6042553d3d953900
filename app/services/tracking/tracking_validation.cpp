/*
 * Decides whether a child may use a mode at a given moment, and words the answer. A matched rule
 * settles the question alone, by its type or by the time spent under it, so the mode's own
 * schedule, block switch and allowances are then not consulted. Without a matched rule the mode
 * must be registered for the avatar, after which slots, block switch, allowances and tokens are
 * checked in that order and the first refusal is returned. Moment, sessions and balance come in as
 * arguments and no result is kept, so a caller can ask again for another moment.
 */
#include "app/services/tracking/tracking_validation.h"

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

// The cast drops the fraction rather than rounding: 59.9 is formatted as 59.
QString trackingValidationHm(double seconds) { return IntExtensions::formatSecondsToHm(qint64(seconds)); }

// Seconds used today, whole seconds (the stored counters carry one decimal).
double trackingValidationUsed(const std::vector<Session>& sessions, const auto& counts) {
    double used = 0;
    for (const Session& session : sessions)
        if (counts(session)) used += session.secondsOffline + session.secondsOnline;
    // The fraction is cut once, after the sum. Two sessions of 10.6 seconds count as 21, where
    // cutting each first would give 20.
    return std::trunc(used);
}

}  // namespace

QString TrackingVerdict::text() const {
    // Fills the names in one after another, each into the result of the one before, so their order
    // in `names` has to suit the text.
    const auto named = [this](const QString& key) {
        QString text = loc(key);
        for (const QString& name : names) text = StringExtensions::inject(text, name);
        return text;
    };
    switch (reason) {
    case TrackingRefusal::allowed: return u"Everything is ok"_s;
    case TrackingRefusal::modeNotTheAvatars: return named(u"error_mode_disabled_for_user"_s);
    // The rule's display name is the whole text here. `value(0)` gives an empty string when the
    // list is empty, where `at(0)` would assert.
    case TrackingRefusal::restrictedByRule: return names.value(0);
    case TrackingRefusal::ruleTimeUsedUp: return named(u"error_validation_time_failed"_s);
    case TrackingRefusal::noTimeSlots: return named(u"error_profile_time_slots_empty"_s);
    case TrackingRefusal::noSlotToday: return named(u"schedule_error_not_found"_s);
    case TrackingRefusal::noSlotNow: return loc(u"schedule_error_not_found_at_time"_s);
    case TrackingRefusal::modeBlocked: return named(u"error_mode_disabled"_s);
    case TrackingRefusal::modeTimeUsedUp: return named(u"error_out_mode_time_msg"_s);
    case TrackingRefusal::avatarMaxTimeUsedUp: return named(u"error_out_avatar_max_time_msg"_s);
    case TrackingRefusal::avatarTimeUsedUp: return named(u"error_validation_no_time_avatar"_s);
    }
    return {};
}

TrackingVerdict TrackingValidation::tickValidationNew(const Avatar& avatar, const Profile& mode, const Device& device,
                                                      const std::vector<ModeRule>& rules,
                                                      const std::vector<Session>& sessions,
                                                      const Moment& moment) const {
    const auto rule = modeRules_.findMatchedRule(rules, moment.now, avatar.id, device.id, mode.id);
    // Registration is asked only when no rule matches, so a matching rule can admit an avatar to a
    // mode it is not registered for.
    if (!rule) {
        if (mode.isAvatarRegistered(avatar.id, moment.accountId)) return tickValidation(avatar, mode, sessions, moment);
        return {TrackingRefusal::modeNotTheAvatars, std::nullopt, {mode.displayName(), avatar.name}};
    }
    // Refused before anything is counted, so `ruleSpent` stays empty in this verdict.
    if (rule->ruleType == ModeRuleType::RESTRICTED)
        return {TrackingRefusal::restrictedByRule, rule, {rule->getDisplayName(moment.activities)}};
    // One count of the day's sessions for both answers.
    const qint64 spent = ModeRuleService::getAvatarSpentTime(avatar.id, *rule, sessions);
    const bool free = modeRules_.isAvatarHasFreeTime(spent, *rule).isSucceed;
    const bool paid = ModeRuleService::isAvatarHasPaidTime(spent, *rule).isSucceed;
    const bool tokens = areThereTokens(avatar, moment.avatarTokensLeft).isSucceed;
    // Free time suffices by itself, while paid time also needs tokens. The count goes out with the
    // refusal below as well, so the caller need not sum the sessions again in either case.
    if (free || (paid && tokens)) return {TrackingRefusal::allowed, rule, {}, spent};
    return {TrackingRefusal::ruleTimeUsedUp, rule, {avatar.name}, spent};
}

TrackingVerdict TrackingValidation::tickValidation(const Avatar& avatar, const Profile& mode,
                                                   const std::vector<Session>& sessions, const Moment& moment) {
    if (auto schedule = isValidSchedule(mode, moment.now); !schedule.isAllowed()) return schedule;
    if (mode.blocked) return {TrackingRefusal::modeBlocked, std::nullopt, {mode.displayName()}};
    switch (isThereTimeInAvatarOrProfile(mode, avatar, sessions, moment.now).shortage) {
    case TimeShortage::none: break;
    case TimeShortage::modeTime: return {TrackingRefusal::modeTimeUsedUp, std::nullopt, {mode.displayName()}};
    case TimeShortage::avatarMaxTime: return {TrackingRefusal::avatarMaxTimeUsedUp, std::nullopt, {avatar.name}};
    // The only shortage tokens can bridge. The mode's limit and the avatar's maximum refuse
    // whatever the balance is.
    case TimeShortage::avatarTime:
        if (!areThereTokens(avatar, moment.avatarTokensLeft).isSucceed)
            return {TrackingRefusal::avatarTimeUsedUp, std::nullopt, {avatar.name}};
        break;
    }
    return {};
}

TrackingVerdict TrackingValidation::isValidSchedule(const Profile& mode, const QDateTime& now) {
    if (mode.timeSlots.empty()) return {TrackingRefusal::noTimeSlots, std::nullopt, {mode.displayName()}};
    const QString day = TimeSlot::weekdayKey(now.date().dayOfWeek());
    std::vector<const TimeSlot*> today;
    for (const TimeSlot& slot : mode.timeSlots)
        if (slot.days.contains(day)) today.push_back(&slot);
    // This refusal names the weekday, not the mode, because its text speaks of the day.
    if (today.empty()) return {TrackingRefusal::noSlotToday, std::nullopt, {day.toUpper()}};
    // Wall-clock seconds since 00:00, the same scale as the slots' start and end.
    const qint64 second = now.time().msecsSinceStartOfDay() / 1000;
    const bool open = std::any_of(today.begin(), today.end(), [second](const TimeSlot* slot) {
        const qint64 start = slot->startTimeInSeconds();
        const qint64 end = slot->endTimeInSeconds();
        // The end is exclusive and an end of 0 means midnight; 0 to 0 is the whole day. A slot
        // from 28800 to 36000 (08:00 to 10:00) is open at second 35999 and closed at 36000, and
        // one from 72000 to 0 stays open from 20:00 until the day ends.
        return (start == 0 && end == 0) || (start <= second && (end == 0 || second < end));
    });
    if (!open) return {TrackingRefusal::noSlotNow, std::nullopt, {}};
    return {};
}

TimeLeft TrackingValidation::isThereTimeInAvatarOrProfile(const Profile& mode, const Avatar& avatar,
                                                          const std::vector<Session>& sessions, const QDateTime& now) {
    // The rest of the calendar day: 23 or 25 hours long on a clock-change day.
    const QDateTime nextMidnight = QDateTime(now.date().addDays(1), QTime(0, 0), now.timeZone());
    const double tillEnd = double(std::max<qint64>(0, now.secsTo(nextMidnight)));
    // A multiplier of 0 on either side returns before any use is summed, so time already charged
    // cannot run an allowance out.
    if (mode.multiplier == 0 || avatar.multiplier == 0) return {.seconds = tillEnd, .untilDayEnd = true};

    const double modeUsed =
        trackingValidationUsed(sessions, [&mode](const Session& s) { return mode.id && s.profileId == *mode.id; });
    const double modeLimit = double(mode.allowances.get(now).limitSeconds);
    // Reaching the limit counts as used up, so a limit of 0 refuses with nothing used.
    if (modeUsed >= modeLimit) return {.shortage = TimeShortage::modeTime, .used = modeUsed, .limit = modeLimit};
    const double avatarUsed =
        trackingValidationUsed(sessions, [&avatar](const Session& s) { return s.avatarId == avatar.id; });
    const auto& allowance = avatar.allowances.get(now);
    // Must come before the ordinary limit: past both, the answer has to be the maximum, since
    // tokens would otherwise carry the child beyond it.
    if (avatarUsed >= double(allowance.maxSeconds))
        return {.shortage = TimeShortage::avatarMaxTime, .used = avatarUsed, .limit = double(allowance.maxSeconds)};
    if (avatarUsed >= double(allowance.limitSeconds))
        return {.shortage = TimeShortage::avatarTime, .used = avatarUsed, .limit = double(allowance.limitSeconds)};

    const double modeLeft = modeLimit - modeUsed;
    const double left = std::min({double(allowance.limitSeconds) - avatarUsed, modeLeft, tillEnd});
    // `std::min` returns one of its arguments unchanged, so the exact comparison holds. With 4200
    // seconds left to the avatar, 1800 to the mode and 10000 to midnight, 1800 are left and the
    // mode is the limit. A tie also names the mode.
    return {.seconds = left, .limitedByMode = left == modeLeft};
}

QString TrackingValidation::timeLeftText(const TimeLeft& time, const Profile& mode) {
    switch (time.shortage) {
    case TimeShortage::none:
        if (time.untilDayEnd)
            return StringExtensions::inject(loc(u"time_left_till_end_day"_s), trackingValidationHm(time.seconds));
        if (time.limitedByMode)
            return StringExtensions::inject(StringExtensions::inject(loc(u"time_left_for_mode"_s), mode.displayName()),
                                            trackingValidationHm(time.seconds));
        return StringExtensions::inject(loc(u"time_left_for_today"_s), trackingValidationHm(time.seconds));
    case TimeShortage::modeTime:
        return StringExtensions::inject(
            StringExtensions::inject(StringExtensions::inject(loc(u"error_time_out_for_profile"_s), mode.displayName()),
                                     trackingValidationHm(time.used)),
            trackingValidationHm(time.limit));
    // One text serves both, as `limit` already holds whichever figure ran out.
    case TimeShortage::avatarMaxTime:
    case TimeShortage::avatarTime:
        return StringExtensions::inject(
            StringExtensions::inject(loc(u"error_time_out_total"_s), trackingValidationHm(time.used)),
            trackingValidationHm(time.limit));
    }
    return {};
}

Result<double> TrackingValidation::areThereTokens(const Avatar& avatar, double avatarTokensLeft) {
    const double balance = DoubleExtensions::toPrecision(avatarTokensLeft, 2);
    const QString message = StringExtensions::inject(loc(u"token_balance_is"_s), balance);
    // `debitTokens` is how far below zero the balance may go: with 5, a balance of -5 passes and
    // -5.01 fails. With 0, a balance of exactly 0 still passes.
    return {!(balance < -double(avatar.debitTokens)), message, balance};
}
