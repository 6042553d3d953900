/*
 * Works out how much time an avatar has left today and which state its card header shows. Session
 * use, the day's limit and maximum, and the token balance are all turned into whole seconds first.
 * getTimeLeftToday and getModeRemainTime give the figures that getUserCardHeaderType then weighs
 * together with rules, device, session and time slots; getTotalTimeDailyAllowance does its own
 * token arithmetic for the bar. The current time comes from the corrected clock, and apart from
 * that the results depend on the arguments.
 */
#include "app/services/time_bar_service.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/services/time_service.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// The entry in a rule's modes or devices that stands for all of them.
const QString kTimeBarAll = u"ALL"_s;

// A real number of seconds cut to a whole number; a figure beyond any day (an absurd
// balance) is held at a bound the arithmetic below cannot overflow.
qint64 whole(double seconds) {
    constexpr double bound = 1e15;
    // NaN has to be caught first: std::clamp would let it through, and converting it to an integer
    // is undefined. The cut below goes towards zero, so 59.9 gives 59 and -0.5 gives 0.
    if (std::isnan(seconds)) return 0;
    return qint64(std::trunc(std::clamp(seconds, -bound, bound)));
}

// Points into the caller's rules and their calendars, so a pair is valid only while that vector is
// alive and unchanged.
struct Pair {
    const ModeRule* rule;
    const Calendar* calendar;
};

// The rule on top now: one pair per calendar of each enabled rule not exempted for the
// avatar today, highest priority first, then the most specific calendar.
const ModeRule* topRule(const std::vector<ModeRule>& rules, const QString& avatarId, const QString& today) {
    std::vector<Pair> pairs;
    for (const ModeRule& rule : rules) {
        if (!rule.enabled) continue;
        // An exemption without a date holds on all days; one with a date holds only when its text
        // equals today's "yyyy-MM-dd".
        const bool exempt =
            std::any_of(rule.excludeCalendars.begin(), rule.excludeCalendars.end(), [&](const ModeRuleExemption& e) {
                return e.first.contains(avatarId) && (!e.second || *e.second == today);
            });
        if (exempt) continue;
        // A rule without calendars adds no pair and so cannot come out on top.
        for (const Calendar& calendar : rule.calendars) pairs.push_back({&rule, &calendar});
    }
    if (pairs.empty()) return nullptr;
    // A positive compareTo puts the first pair ahead. Full ties keep the order in which the rules
    // were given.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        const int byRule = a.rule->compareTo(*b.rule);
        if (byRule != 0) return byRule > 0;
        return a.calendar->compareTo(*b.calendar) > 0;
    });
    return pairs.front().rule;
}

// The device's own setting decides when present; without one, child devices are tracked and others
// are not.
bool tracksTime(const Device& device) {
    return device.enableTimeTracking.value_or(device.childDevice);
}

}  // namespace

TimeBarService::TimeBarService(TimeService& timeService) : clock_(timeService.clock()) {}

qint64 TimeBarService::usedSeconds(const Session& session) { return whole(session.secondsOffline + session.secondsOnline); }

// Fractions are cut per session, before adding: two sessions of 10.6 seconds count as 20, not 21.
qint64 TimeBarService::usedSeconds(const std::vector<Session>& sessions) {
    qint64 used = 0;
    for (const Session& session : sessions) used += usedSeconds(session);
    return used;
}

Tuple<qint64, qint64> TimeBarService::getTimeLeftToday(const Avatar& avatar, const std::vector<Session>& sessions,
                                                        double balance) const {
    const Day& day = avatar.allowances.get(clock_.dateTimeNow());
    const qint64 limit = day.limitSeconds;
    const qint64 max = day.maxSeconds;
    const qint64 used = usedSeconds(sessions);
    // The rate is minutes per token, hence the 60. Debit tokens count on top of the balance.
    const qint64 tokenSeconds = whole((balance + double(avatar.debitTokens)) * avatar.tokenTimeRate * 60);
    const qint64 freeLeft = limit - std::min(limit, used);
    const qint64 beyondFree = std::max<qint64>(used - limit, 0);
    const qint64 headRoom = max - limit;
    // Token time already used (beyondFree) is added before the caps and taken off after them, so
    // the caps apply to the whole day's token time. With limit 3600, maximum 7200, used 4500 and
    // tokens worth 1800, beyondFree is 900, the capped sum 2700 and paid 1800. Tokens worth 3600
    // would reach the head room of 3600 and leave 2700.
    const qint64 paid =
        std::min(std::min(kMaxTokenSecondsPerDay, std::min(tokenSeconds, kMaxTokenSecondsPerDay) + beyondFree), headRoom) -
        beyondFree;
    // paid falls below 0 with a negative balance or a maximum under the limit; it must not eat
    // into the free time.
    const qint64 left = freeLeft + std::max<qint64>(paid, 0);
    const qint64 possible = freeLeft + std::max<qint64>(std::min(headRoom, kMaxTokenSecondsPerDay) - beyondFree, 0);
    return {left, possible};
}

qint64 TimeBarService::getModeMaxTime(const Profile& mode) const {
    if (mode.multiplier == 0) return 86'400;
    return mode.allowances.get(clock_.dateTimeNow()).limitSeconds;
}

qint64 TimeBarService::getModeRemainTime(const std::vector<Session>& sessions, const Profile& mode) const {
    qint64 used = 0;
    // Sessions of other modes are passed over. A mode without an id matches none, so its full
    // limit remains.
    for (const Session& session : sessions)
        if (mode.id && session.profileId == *mode.id) used += usedSeconds(session);
    return std::max<qint64>(getModeMaxTime(mode) - used, 0);
}

ValueMap TimeBarService::getTotalTimeDailyAllowance(const Avatar& avatar, const Profile* mode, const Session* lastSession,
                                                    const std::vector<Session>& sessions, double balance) const {
    const Day& day = avatar.allowances.get(clock_.dateTimeNow());
    const qint64 limit = day.limitSeconds;
    const qint64 max = day.maxSeconds;
    const qint64 used = usedSeconds(sessions);

    // Here the rate loses its fraction before the product.
    const double tokenTime = (balance + double(avatar.debitTokens)) * std::trunc(avatar.tokenTimeRate) * 60;
    const qint64 tokens = tokenTime < 0 ? 0 : std::min(whole(tokenTime), max);
    const qint64 headRoom = max - limit;
    const qint64 beyondFree = std::max<qint64>(used - limit, 0);
    // The total includes token time already used, which tokenLeft takes off again. With limit
    // 3600, maximum 7200, used 4500 and tokens worth 1800, the total is 2700, tokenLeft 1800 and
    // dayTotal 6300, so the token part of the bar is about 28.6 percent.
    const qint64 tokenTotal = std::min({headRoom, max, std::min(headRoom, tokens) + beyondFree});
    const qint64 tokenLeft = tokenTotal - beyondFree;
    const qint64 freeLeft = std::max<qint64>(limit - used, 0);
    const qint64 dayTotal = std::min<qint64>(limit + tokenTotal, 86'400);

    double base = 0;
    double token = 0;
    double locked = 0;
    // The shares divide by dayTotal, so without a positive total they stay at 0.
    if (dayTotal > 0) {
        base = std::max(double(freeLeft) * 100 / double(dayTotal), 0.0);
        token = std::max(double(tokenLeft) * 100 / double(dayTotal), 0.0);
        const qint64 modeLeft = mode ? getModeRemainTime(sessions, *mode) : 0;
        // While a session is running, this is the part of the remaining bar that its mode's own
        // limit holds back: with 50 percent left for the day and 20 percent left for the mode, 30
        // is locked.
        if (lastSession && !lastSession->finished && modeLeft > 0)
            locked = base + token - double(modeLeft) * 100 / double(dayTotal);
    }
    // Warns when one kind of time is used up and the other has at most 900 seconds, a quarter of
    // an hour. While both kinds remain there is no warning.
    const bool warning = (base == 0 && tokenLeft <= 900) || (token == 0 && freeLeft <= 900);

    return ValueMap{{u"totalUsedTime"_s, Value(used)},
                    {u"baseTimeProgress"_s, Value(base)},
                    {u"tokenTimeProgress"_s, Value(token)},
                    {u"lockedTimeProgress"_s, Value(locked)},
                    {u"baseTimeText"_s, IntExtensions::formatSecondsToHm(freeLeft)},
                    {u"tokenTimeText"_s, IntExtensions::formatSecondsToHm(std::max<qint64>(tokenLeft, 0))},
                    {u"tokenTimeLeft"_s, Value(std::max<qint64>(tokenLeft, 0))},
                    {u"totalUsedTimeText"_s, IntExtensions::formatSecondsToHm(used)},
                    {u"isLessTimeRemainWarning"_s, Value(warning)}};
}

// Checks run from the strongest state to the weakest and the first match returns, so their order
// is the priority. Later steps also lean on earlier ones: lastSession and mode are dereferenced
// only after their null checks have returned.
UserCardHeaderType TimeBarService::getUserCardHeaderType(const std::optional<QString>& accountId, const Avatar& avatar,
                                                         const std::vector<Session>& sessions, const Profile* mode,
                                                         const Session* lastSession, double balance,
                                                         const Device* device, const std::vector<ModeRule>& matchedRules,
                                                         const std::vector<UserCardHeaderType>& ignoreStatuses) const {
    using T = UserCardHeaderType;
    const QDateTime now = clock_.dateTimeNow();
    const ModeRule* top = topRule(matchedRules, avatar.id, now.date().toString(u"yyyy-MM-dd"_s));
    const auto coversMode = [&](const ModeRule& rule) {
        return rule.modes.contains(kTimeBarAll) || (mode && mode->id && rule.modes.contains(*mode->id));
    };

    // Recognised by the rule's exact name as well as its type. It stands before the tracking
    // check, so a blocked user is shown as blocked on an untracked device too.
    if (top && top->ruleType == ModeRuleType::RESTRICTED && top->name == u"User Temporarily Blocked" &&
        top->modes.contains(kTimeBarAll))
        return T::USER_TEMPORARILY_BLOCKED;
    if (device && !tracksTime(*device) &&
        std::find(ignoreStatuses.begin(), ignoreStatuses.end(), T::UNTRACKED) == ignoreStatuses.end())
        return T::UNTRACKED;
    if (!lastSession) return T::NO_PREVIOUS_USAGE;
    // An unfinished session last updated on another day does not count as active.
    if (lastSession->finished || TimestampExtensions::toDateTime(lastSession->updatedAt).date() != now.date()) return T::NO_ACTIVE_SESSION;
    if (!mode) return T::PENDING;
    if (top && top->ruleType == ModeRuleType::RESTRICTED && coversMode(*top) &&
        (top->devices.contains(kTimeBarAll) || top->devices.contains(lastSession->deviceId)))
        return T::MODE_TEMPORARILY_BLOCKED;
    // The pass returns before the checks on blocked modes, registration, remaining time and slots,
    // so it overrides them all.
    if (top && top->ruleType == ModeRuleType::ALLOWED && coversMode(*top) && top->name == u"Temporary Access Pass") {
        for (const Calendar& calendar : top->calendars) {
            if (!calendar.endDate) continue;
            const qint64 untilEnd = (calendar.endDate->millisecondsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000;
            // The bound is exclusive: with a warning of 300, 299 seconds left warn and 300 do not.
            // Calendars without an end date are skipped above.
            if (untilEnd > 0 && untilEnd < top->warning) return T::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING;
        }
        return T::USER_TEMPORARY_ACCESS_PASS;
    }
    if (mode->blocked) return T::MODE_DISABLED;
    if (!mode->isAvatarRegistered(avatar.id, accountId)) return T::MODE_NOT_ALLOWED;

    const auto [left, possible] = getTimeLeftToday(avatar, sessions, balance);
    // Nothing is left now; possible tells whether more tokens would still buy time today or the
    // day's maximum is reached.
    if (left <= 0) return possible > 0 ? T::NOT_ENOUGH_TOKENS : T::TODAY_TIME_EXCEEDED;

    const auto slot = mode->getCurrentTimeSlot(now);
    if (!slot) return mode->getNextTimeSlot(now) ? T::NEXT_TIME_SLOT_FOR_TODAY : T::NO_TIME_SLOTS_FOR_TODAY;

    const qint64 modeLeft = getModeRemainTime(sessions, *mode);
    if (modeLeft == 0) return T::MODE_TIME_EXCEEDED;

    // The warning with the fewest seconds left; on a tie the earlier one in this order.
    std::optional<std::pair<T, qint64>> warning;
    const auto consider = [&](T type, qint64 seconds) {
        if (!warning || seconds < warning->second) warning = std::pair(type, seconds);
    };
    // The mode's warning threshold serves both its remaining time and the end of its slot; the
    // day's time uses the avatar's own.
    const qint64 modeWarning = mode->allowances.get(now).warningSeconds;
    if (modeLeft <= modeWarning) consider(T::MODE_TIME_ENDS_SOON_WARNING, modeLeft);
    if (left <= avatar.allowances.get(now).warningSeconds) consider(T::TODAY_TIME_ENDS_SOON_WARNING, left);
    const qint64 slotLeft = slot->remainTimeTillEndInSeconds(TZDateTimeExtensions::toDaySeconds(now));
    if (slotLeft <= modeWarning && !slot->isAllDay()) consider(T::MODE_TIME_SLOT_ENDS_SOON_WARNING, slotLeft);
    return warning ? warning->first : T::ALL_GOOD;
}
