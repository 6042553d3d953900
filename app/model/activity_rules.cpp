// The rules computed from an activity: assignment, state groups, reward amounts,
// editing rights, consequences, ordering and the reminder text.
#include "app/model/activity.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/bonus.h"
#include "app/model/fixed_amount.h"
#include "app/model/friendly_token_gems.h"
#include "app/model/rule/mode_rule.h"
#include "app/utils/loc_key.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

const auto kLocPage = u"activity_reminder"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QString friendly(double amount) { return FriendlyTokenGems::toFriendlyPoints(amount); }

// Whether a due window is over at a time (its seconds ignored).
bool slotIsOver(const CalendarTimeSlot& slot, const QDateTime& at) { return !slot.getTimeLeft(at).first; }

// Base × completions × the summed percentages / 100, worked out on whole thousandths so
// 10 % and 20 % of 10 tokens done 3 times is exactly 9, not 9 less a binary crumb.
platform::Expected<double> bonusOf(const std::vector<Bonus>& periods, const ValueMap& applied, double base,
                                   double completions, bool tokens, bool hasReward) {
    // Percentages are added up before they are applied, so 10 % and 20 % make 30 %, not a
    // compounded rate.
    qint64 percent = 0;
    for (const auto& [bonusId, flag] : applied) {
        // The flags are checked before hasReward is looked at, so one of the wrong kind fails the
        // call even for an activity without a reward.
        if (!flag.isBool())
            return platform::Error{u"TypeError"_s, u"The flag of bonus \""_s + bonusId + u"\" is not a boolean"_s};
        if (!*flag.asBool()) continue;
        for (const Bonus& period : periods) {
            // The first period with this id decides. A period without an id matches nothing, and
            // an applied id with no period adds 0.
            if (period.id && *period.id == bonusId) {
                percent += tokens ? period.multiplierTokens : period.multiplierGems;
                break;
            }
        }
    }
    if (!hasReward) return 0.0;
    using namespace FixedAmount;
    // With base 10, 3 completions and 30 %, 10000 units times 3 times 30 is 900000; dividing by
    // 100 leaves 9000 units, which is 9.
    const qint64 baseUnits = toUnits(base, kTokenScale);
    const qint64 times = std::llround(completions);
    qint64 product = 0;
    // The exact path needs a whole completion count and products that fit 64 bits. For 2.5
    // completions, times is 3 and differs, so the bonus is worked out in doubles from the original
    // arguments; product may hold a partial result by then and is not used.
    if (double(times) != completions || __builtin_mul_overflow(baseUnits, times, &product) ||
        __builtin_mul_overflow(product, percent, &product))
        return FixedAmount::tokens(base * completions * (double(percent) / 100));
    // Halves away from zero, as the amounts' rounding does elsewhere.
    const qint64 units = product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100);
    return fromUnits(units, kTokenScale);
}

}  // namespace

bool Activity::isAssignedTo(const QString& avatarId) const { return belongSmartIds.contains(u"avat_"_s + avatarId); }

bool Activity::isOneAvatarActivity() const {
    // A single entry is not enough: it may name an account ("acc_") instead of an avatar.
    return belongSmartIds.size() == 1 && !belongSmartIds.front().contains(u"acc_"_s);
}

QString Activity::getTagsAsString() const {
    QStringList marked;
    for (const QString& tag : tags) marked.append(u"#"_s + tag);
    return marked.join(u", "_s);
}

bool Activity::isComplete() const {
    // Work still waiting for approval already counts as complete here, so this does not mean the
    // activity is approved.
    return status == ActivityStatusEnum::approved || status == ActivityStatusEnum::approval_required;
}

bool Activity::isToDo() const {
    return status == ActivityStatusEnum::due || status == ActivityStatusEnum::nearly_done ||
           status == ActivityStatusEnum::in_progress;
}

bool Activity::isOneOffActivity() const {
    // Without a calendar nothing can repeat. Otherwise only the first calendar is consulted, and a
    // recurrence of NONE counts as one-off only with exactly one entry in its list.
    if (calendars.empty()) return true;
    const Calendar& first = calendars.front();
    return (first.recurrenceType == RecurrenceType::NONE && first.recurrenceList.size() == 1) ||
           first.recurrenceType == RecurrenceType::ONE_OFF;
}

double Activity::fixedTotal(double base, double additional) const {
    using namespace FixedAmount;
    // Only the base is multiplied; the additional amount is granted once. Base 2.5 with multiply 3
    // and 1 additional gives 7500 + 1000 units, which is 8.5.
    return fromUnits(toUnits(base, kTokenScale) * qint64(instance.multiply) + toUnits(additional, kTokenScale),
                     kTokenScale);
}

// The base amount alone: the bonus has its own text, so that rewardsInString can show the two side
// by side.
QString Activity::tokensAsString() const { return friendly(baseTokens() * multiplier()); }
QString Activity::gemsAsString() const { return friendly(baseGems() * multiplier()); }
QString Activity::bonusTokensAsString() const { return friendly(bonuses ? bonuses->additionalTokens : 0); }
QString Activity::bonusGemsAsString() const { return friendly(bonuses ? bonuses->additionalGems : 0); }

platform::Expected<double> Activity::bonusTokens(const std::vector<Bonus>& periods, const ValueMap& applied,
                                                 double completions) const {
    // A missing reward gives 0 only after the flags have been checked, so callers must handle the
    // error in either case.
    return bonusOf(periods, applied, baseTokens(), completions, true, reward.has_value());
}

platform::Expected<double> Activity::bonusGems(const std::vector<Bonus>& periods, const ValueMap& applied,
                                               double completions) const {
    return bonusOf(periods, applied, baseGems(), completions, false, reward.has_value());
}

QString Activity::rewardsInString() const {
    QString text = u"Tokens: "_s + tokensAsString();
    // The bonus is appended behind a plus sign and not added in, giving "Tokens: base+bonus, Gems:
    // base+bonus" with each bonus part left out when there is none.
    if (hasBonusTokens()) text += u"+"_s + bonusTokensAsString();
    text += u", Gems: "_s + gemsAsString();
    if (hasBonusGems()) text += u"+"_s + bonusGemsAsString();
    return text;
}

bool Activity::readOnlyProperty(bool manager, const std::optional<QString>& viewerId) const {
    // The order matters: the first three checks come before the creator's right to edit. Approval
    // and a parent schedule lock the activity even for a manager, while a template copy locks it
    // only for others.
    if (status == ActivityStatusEnum::approved) return true;
    if (parentScheduleId) return true;
    if (copyFromActivityTemplate && !manager) return true;
    // Without a viewer id there is nobody to compare with the creator, and the property stays
    // editable.
    if (manager || !viewerId) return false;
    // An activity with no recorded creator is read-only for a viewer who is not a manager.
    return !(createdBy && *createdBy == *viewerId);
}

bool Activity::readOnlyAssignUsers(bool manager) const {
    // Stricter than readOnlyProperty: a creator who is not a manager may edit properties but not
    // change who is assigned. A manager may reassign until the activity is approved, unless it has
    // a parent schedule.
    return !(status != ActivityStatusEnum::approved && !parentScheduleId && manager);
}

bool Activity::canBeDeleted(bool manager, const std::optional<QString>& viewerId) const {
    // With neither an own id nor a parent schedule there is nothing stored to delete, whoever
    // asks.
    if (!id && !parentScheduleId) return false;
    if (manager) return true;
    return createdBy == viewerId;
}

bool Activity::allowInstantComplete(bool force) const {
    // Only for an activity that has no id yet, no calendar and no parent schedule. force lifts
    // just the limit to one assignee; these conditions and the template check still hold.
    if (id || !calendars.empty() || parentScheduleId) return false;
    if (belongSmartIds.size() == 1 || force) return !isActivityTemplate;
    return false;
}

ConsequencesType Activity::getConsequencesType(const ModeRule* consequenceRule) const {
    // A given rule decides alone, even if it yields a milder type than the activity's own flag
    // would.
    if (consequenceRule) return consequenceRule->getConsequencesType();
    return consequencesNoRewards.value_or(false) ? ConsequencesType::NO_REWARDS : ConsequencesType::NONE;
}

bool Activity::isConsequencesNoRewardsOverdue(const QDateTime& now) const {
    if (!consequencesNoRewards.value_or(false)) return false;
    // A decision recorded at completion wins over anything worked out from dates.
    if (completedNoRewards) return *completedNoRewards;
    if (!timeSlot) return false;
    QDateTime reference = now;
    // An open activity is judged at the current time, a completed one at its completion time, so a
    // timely completion does not turn overdue later. A missing creation date makes an open
    // activity overdue at once, but leaves a completed one to the slot check.
    if (!completedAt) {
        if (!createdAt) return true;
        if (!TZDateTimeExtensions::isSameDate(TimestampExtensions::toDateTime(*createdAt), now)) return true;
    } else {
        // Crossing into another date makes it overdue whatever the slot says, because the slot is
        // only meaningful on the day of creation.
        reference = TimestampExtensions::toDateTime(*completedAt);
        if (createdAt && !TZDateTimeExtensions::isSameDate(TimestampExtensions::toDateTime(*createdAt), reference))
            return true;
    }
    return slotIsOver(*timeSlot, reference);
}

bool Activity::isConsequencesNoRewardsOverdueAtCompletion(const QDateTime& completion) const {
    // Judges the given moment alone and ignores completedNoRewards, so it can be asked before that
    // result is stored. A missing creation date skips the date check.
    if (!consequencesNoRewards.value_or(false)) return false;
    if (!timeSlot) return false;
    if (createdAt && !TZDateTimeExtensions::isSameDate(TimestampExtensions::toDateTime(*createdAt), completion))
        return true;
    return slotIsOver(*timeSlot, completion);
}

int Activity::sortByStatusConsequencesAndTime(const Activity& a, const Activity& b,
                                              const std::vector<ActivityStatusEnum>& statusOrder) {
    const auto position = [&](ActivityStatusEnum status) -> std::optional<int> {
        for (size_t i = 0; i < statusOrder.size(); ++i)
            if (statusOrder[i] == status) return int(i);
        return std::nullopt;
    };
    const auto i = position(a.status);
    const auto j = position(b.status);
    // Statuses absent from statusOrder sort behind all listed ones and tie with each other,
    // without a look at time or name.
    if (!i && !j) return 0;
    if (!i) return 1;
    if (!j) return -1;
    if (*i != *j) return *i - *j;
    // Lower sorts first: an activity tied to a mode rule (0), then one that loses its rewards (2),
    // then the rest (3).
    const auto weight = [](const Activity& activity) {
        if (activity.consequencesModeRuleId) return 0;
        return activity.consequencesNoRewards.value_or(false) ? 2 : 3;
    };
    if (weight(a) != weight(b)) return weight(a) - weight(b);
    // The earlier end comes first, and an activity with a slot precedes one without. Equal ends,
    // or no slot on either side, fall through to the name.
    if (a.timeSlot && b.timeSlot) {
        if (a.timeSlot->endTime != b.timeSlot->endTime) return a.timeSlot->endTime < b.timeSlot->endTime ? -1 : 1;
    } else if (a.timeSlot) {
        return -1;
    } else if (b.timeSlot) {
        return 1;
    }
    return a.instance.displayName().toLower().compare(b.instance.displayName().toLower());
}

// Picks the text by calendar date first and by seconds afterwards, so something due tomorrow in
// two hours gets the "tomorrow" text and not a countdown.
QString Activity::generateReminderMessage(const QString& name, const QDateTime& due, const QDateTime& now) {
    const QString clock = TZDateTimeExtensions::toShortFriendlyTime(due);
    // Values go in one at a time, in list order, so each list below must follow the order its text
    // expects; the "at" and "now" texts take the duration before the clock time.
    const auto fill = [](QString pattern, const QStringList& values) {
        for (const QString& value : values) pattern = StringExtensions::inject(pattern, value);
        return pattern;
    };
    if (TZDateTimeExtensions::isSameDate(due, now.addSecs(86400)))
        return fill(loc(u"notification_body_tomorrow"_s), {name, clock});
    if (TZDateTimeExtensions::isSameDate(due, now.addSecs(-86400)))
        return fill(loc(u"notification_body_overdue_yesterday"_s), {name, clock});
    // Rounded to whole seconds: 0.4 s past due gives 0 and still reads as "now", while 59 s ahead
    // is "now" and 60 s ahead is "at".
    const qint64 d = std::llround(double(now.msecsTo(due)) / 1000.0);
    if (d < 0 && !TZDateTimeExtensions::isSameDate(due, now))
        return fill(loc(u"notification_body_overdue_ago"_s),
                    {name, clock, IntExtensions::formatSecondsToHrsMin(std::abs(d))});
    if (d < 0) return fill(loc(u"notification_body_overdue"_s), {name, clock});
    if (d >= 60)
        return fill(loc(u"notification_body_at"_s), {name, IntExtensions::formatSecondsToHrsMin(d), clock});
    return fill(loc(u"notification_body_now"_s), {name, IntExtensions::formatSecondsToHrsMin(d), clock});
}
