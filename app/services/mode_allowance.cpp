/*
 * Decides whether one avatar may use one mode at a given moment, and ranks modes against each
 * other. getListOfTimeSlots() is the base: it returns either the deciding rule's single entry or
 * today's windows sorted into past, current and coming. The availability check and the comparison
 * look at the kinds in that list, so a matching rule overrides the mode's own windows in both.
 * Windows are worked out again on each call. The mode rule service is held by pointer and must
 * outlive the object.
 */
#include "app/services/mode_allowance.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/services/mode_rule_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/loc_key.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool holds(const std::vector<ModeAllowance::Window>& windows, TimeSlotType type) {
    return std::any_of(windows.begin(), windows.end(), [type](const auto& w) { return w.second == type; });
}

}  // namespace

ModeAllowance::ModeAllowance(Profile profile, QString avatarId, std::optional<Device> device,
                             const ModeRuleService& modeRuleService, std::vector<Session> sessions,
                             std::vector<ModeRule> modeRules, std::vector<Activity> activities)
    : profile_(std::move(profile)),
      avatarId_(std::move(avatarId)),
      device_(std::move(device)),
      modeRuleService_(&modeRuleService),
      shared_(std::make_shared<const Shared>(Shared{std::move(sessions), std::move(modeRules), std::move(activities)})) {}

// A null pointer is replaced by an empty Shared, so the other methods can use shared_ without a
// check.
ModeAllowance::ModeAllowance(Profile profile, QString avatarId, std::optional<Device> device,
                             const ModeRuleService& modeRuleService, std::shared_ptr<const Shared> shared)
    : profile_(std::move(profile)),
      avatarId_(std::move(avatarId)),
      device_(std::move(device)),
      modeRuleService_(&modeRuleService),
      shared_(shared ? std::move(shared) : std::make_shared<const Shared>()) {}

std::vector<ModeAllowance::Window> ModeAllowance::getListOfTimeSlots(const QDateTime& now) const {
    const qint64 second = TZDateTimeExtensions::toDaySeconds(now);
    const QString weekday = TimeSlot::weekdayKey(now.date().dayOfWeek());
    // Without a device, just the rules that list "ALL" devices can match.
    const std::optional<QString> deviceId = device_ ? std::optional<QString>(device_->id) : std::nullopt;
    const auto rule = modeRuleService_->findMatchedRule(shared_->modeRules, now, avatarId_, deviceId, profile_.id);

    std::vector<Window> windows;
    if (rule) {
        const TimeSlotType type =
            rule->ruleType == ModeRuleType::ALLOWED ? TimeSlotType::TEMP_ALLOWED : TimeSlotType::TEMP_RESTRICTED;
        QString label = rule->getDisplayName(shared_->activities);
        const auto& end = rule->calendars.empty() ? std::nullopt : rule->calendars.front().endDate;
        // A consequence rule (a double quote in its name) lasts until its activity is
        // done, so it gets no end time.
        if (!end || rule->isConsequencesForActivity()) {
            windows.push_back({label, type, TimeSlot()});
            return windows;
        }
        const QDateTime until = TimestampExtensions::toDateTime(*end);
        label += u' ' + LocKey(u"notification_settings"_s, u"until"_s).text() + u' ' +
                 (TZDateTimeExtensions::isSameDate(until, now) ? TZDateTimeExtensions::toFriendlyTime(until)
                                                               : TZDateTimeExtensions::toFriendlyDateTime(until));
        // The slot holds the end's time of day alone; when the end is on another day, the date is
        // found in the label.
        windows.push_back({label, type, TimeSlot({}, u"00:00:00"_s, TZDateTimeExtensions::toDatabaseTime(until), QString())});
        return windows;
    }

    std::vector<TimeSlot> today;
    for (const TimeSlot& slot : profile_.timeSlots)
        if (slot.days.contains(weekday)) today.push_back(slot);
    // The start belongs to a slot and the end does not: 08:00 to 10:00 is CURRENT at 08:00:00 and
    // PREV at 10:00:00. The three passes put past windows first, then current, then coming, each
    // group in the profile's order.
    for (const TimeSlot& slot : today)
        if (slot.endTimeInSecondsWithMidnight() <= second) windows.push_back({std::nullopt, TimeSlotType::PREV, slot});
    for (const TimeSlot& slot : today)
        if (slot.startTimeInSeconds() <= second && slot.endTimeInSecondsWithMidnight() > second)
            windows.push_back({std::nullopt, TimeSlotType::CURRENT, slot});
    // The end is tested as well, so a slot already listed as PREV is not listed again.
    for (const TimeSlot& slot : today)
        if (slot.startTimeInSeconds() > second && slot.endTimeInSecondsWithMidnight() > second)
            windows.push_back({std::nullopt, TimeSlotType::FUTURE, slot});
    return windows;
}

// The order of the tests picks the reason when several apply. A rule that allows the mode answers
// before blocking, tokens and time limits are looked at.
ModeAvailabilityType ModeAllowance::getModeAvailabilityType(const TimeLeft& timeLeft, const QDateTime& now) const {
    using A = ModeAvailabilityType;
    const std::vector<Window> windows = getListOfTimeSlots(now);
    if (holds(windows, TimeSlotType::TEMP_ALLOWED)) return A::TEMP_ALLOWED;
    if (holds(windows, TimeSlotType::TEMP_RESTRICTED)) return A::TEMP_RESTRICTED;
    if (profile_.blocked) return A::DISABLED_FOR_ALL;
    // Only an "avat_" link counts here.
    if (!profile_.isAvatarRegistered(avatarId_, std::nullopt)) return A::DISABLED_FOR_USER;
    // With no usable time, the second number tells why: (0, 1800) means that tokens are short, (0,
    // 0) that the day's time is gone.
    if (timeLeft.first <= 0) return timeLeft.second > 0 ? A::NOT_ENOUGHT_TOKENS : A::TODAY_TIME_EXCEEDED;

    // Multiplier 0 lifts the mode's own limit to the whole day. With a limit of 3600, sessions of
    // 2000.7 and 1600.2 seconds are each cut to whole seconds, add up to 3600 and give
    // MODE_TIME_EXCEEDED.
    const qint64 limit = profile_.multiplier == 0 ? 86'400 : profile_.allowances.get(now).limitSeconds;
    qint64 used = 0;
    for (const Session& session : getModeSessions())
        used += qint64(std::trunc(session.secondsOffline + session.secondsOnline));
    if (limit - used <= 0) return A::MODE_TIME_EXCEEDED;

    // A mode with no window at all today ends here too, as does one whose windows are all over.
    if (!holds(windows, TimeSlotType::CURRENT) && !holds(windows, TimeSlotType::FUTURE)) return A::NOT_ALLOWED_TODAY;
    if (!holds(windows, TimeSlotType::CURRENT)) return A::NOT_ALLOWED_NOW;
    return A::ALL_GOOD;
}

bool ModeAllowance::isAvailableNow(const TimeLeft& timeLeft, const QDateTime& now) const {
    const ModeAvailabilityType type = getModeAvailabilityType(timeLeft, now);
    return type == ModeAvailabilityType::TEMP_ALLOWED || type == ModeAvailabilityType::ALL_GOOD;
}

std::vector<Session> ModeAllowance::getModeSessions() const {
    std::vector<Session> sessions;
    // A mode without an id matches no session, so its used time is 0.
    for (const Session& session : shared_->sessions)
        if (profile_.id && session.profileId == *profile_.id) sessions.push_back(session);
    return sessions;
}

int ModeAllowance::compareTo(const ModeAllowance& other) const {
    // The device's own clock, as the offered list is sorted.
    return compareAt(other, AppTimeZone::fromMillis(DeviceClock::nowMillis()));
}

// A positive result ranks this mode higher. The kinds are tried from strongest to weakest, and the
// first one that just one side has decides: if both are CURRENT but only this one has a later
// window, the FUTURE round gives 1. Restricted and past entries are not compared, so modes with
// nothing else are equal.
int ModeAllowance::compareAt(const ModeAllowance& other, const QDateTime& now) const {
    const std::vector<Window> mine = getListOfTimeSlots(now);
    const std::vector<Window> theirs = other.getListOfTimeSlots(now);
    for (TimeSlotType type : {TimeSlotType::TEMP_ALLOWED, TimeSlotType::CURRENT, TimeSlotType::FUTURE}) {
        const bool a = holds(mine, type);
        const bool b = holds(theirs, type);
        if (a != b) return a ? 1 : -1;
    }
    return 0;
}
