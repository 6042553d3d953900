/*
 * Reads, writes, copies and compares activities through one table, kActivityFields, whose rows tie
 * a stored key to a member and say which of these uses the field takes part in. Reading runs the
 * table and then the reminders; a format error anywhere in it gives a placeholder that carries the
 * failure, and forRequest refuses to write that placeholder back. copyWith lets the table copy the
 * plain fields, then applies its own rules to the id, tags, exclusions and status. A new member
 * needs a row in the table, and toString, which lists the fields by hand, needs it added too.
 */
#include "app/model/activity.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_table.h"
#include "app/model/record_log.h"
#include "app/utils/parsing_utils.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The day of an older exclusion's "date": its UTC calendar day after adding 12 hours.
QString dateStringOf(const Timestamp& date) {
    // The 12 hours turn a local midnight into the day it was meant for: midnight of 10 March at
    // UTC+2 is 22:00 UTC on 9 March, and 12 hours later it is 10:00 on 10 March. Midnight at UTC-5
    // is 05:00 UTC, which stays on 10 March as 17:00.
    return date.toDateTime().addSecs(12 * 3600).toTimeZone(QTimeZone::utc()).date().toString(u"yyyy-MM-dd"_s);
}

ActivityExclusion readExclusion(const ValueMap& map) {
    ActivityExclusion exclusion;
    exclusion.avatarId = text(map, u"avatarId");
    exclusion.date = optionalTimestamp(map, u"date");
    // The presence of the key decides, not its value: a stored "dateString" is never replaced by a
    // day worked out from "date".
    if (map.contains(u"dateString")) exclusion.dateString = optionalText(map, u"dateString");
    else if (exclusion.date) exclusion.dateString = dateStringOf(*exclusion.date);
    return exclusion;
}

ValueMap exclusionMap(const ActivityExclusion& exclusion) {
    // All three keys are written even when a value is none, so a map written here does not go
    // through the derivation in readExclusion when it is read again.
    return ValueMap{{u"avatarId"_s, exclusion.avatarId},
                    {u"date"_s, optionalValue(exclusion.date)},
                    {u"dateString"_s, optionalValue(exclusion.dateString)}};
}

// Names by avatar id; only present when stored, and then every name must be text.
void readInitialAvatarMap(Activity& a, const ValueMap& map, QStringView key) {
    if (!map.contains(key)) return;
    // The qualified name is needed because the parameter `map` hides the function of the same
    // name.
    for (const auto& [avatarId, name] : RecordFields::map(map, key)) {
        if (!name.isText()) failKind(key, u"String", name);
        a.initialAvatarMap.insert(avatarId, name);
    }
}

ActivityStatusEnum storedStatus(const ValueMap& map, QStringView key) {
    const auto stored = optionalText(map, key);
    // A missing status and a text the parser does not know both end as due, so an unknown status
    // does not fail the read. Writing the activity back then stores the form of due in its place.
    return (stored ? ActivityStatusParser::toActivityStatusEnum(*stored) : std::nullopt)
        .value_or(ActivityStatusEnum::due);
}

// A slot that fails to read logs its failure and is left out.
std::optional<CalendarTimeSlot> timeSlotOf(const ValueMap& map, QStringView key, RecordLog& log) {
    const auto stored = optionalMap(map, key);
    return stored ? CalendarTimeSlot::fromDocumentSnapshot(*stored, log) : std::nullopt;
}

// Rows that need other uses or their own writer are spelled out with field<...> instead of a
// macro. FIXED makes the stored key from the member's name, so renaming such a member also renames
// the key in the documents.
#define FIELD(name, ...) RECORD_FIELD(Activity, name, __VA_ARGS__)
// A copy takes these through copyWith's own steps, or never changes them.
#define FIXED(name, ...) field<Activity, &Activity::name, __VA_ARGS__>(u"" #name, FieldUse::All & ~FieldUse::Copy)

// In the order of the stored map; the reminders are read after the table (their
// failures are logged). The tag set compares without regard to order (operator==).
constexpr auto kActivityFields = std::to_array({
    FIELD(applyBonuses, read::mapOrEmpty),
    FIELD(avatarMap, read::required<ValueMap>),
    FIELD(initialAvatarMap, readInitialAvatarMap),
    FIELD(belongSmartIds, read::required<QStringList>),
    FIELD(bonuses, read::optionalPart<ActivityBonuses>),
    FIELD(createdAt, read::optional<Timestamp>),
    FIELD(expireAt, read::optional<Timestamp>),
    FIELD(instance, read::part<ActivityInstance>),
    FIELD(lastModifyAt, read::optional<Timestamp>),
    FIELD(reward, read::part<ActivityReward>),
    FIELD(rewardId, read::optional<QString>),
    FIELD(rewardName, read::optional<QString>),
    FIELD(copyFromActivityTemplate, read::boolOr<false>),
    field<Activity, &Activity::status, storedStatus, nullptr, ActivityStatusEnumExt::storedForm>(
        u"status", FieldUse::All & ~FieldUse::Copy),
    field<Activity, &Activity::tags, read::textSet>(u"tags", FieldUse::Read | FieldUse::Write),
    FIELD(steps, read::partOr<StepsReward>),
    FIELD(createdBy, read::optional<QString>),
    FIELD(calendars, read::listOf<Calendar>),
    FIELD(timeSlot, timeSlotOf),
    FIELD(reminders, nullptr),
    FIELD(parentScheduleId, read::optional<QString>),
    FIELD(parentActivityTemplate, read::optional<QString>),
    field<Activity, &Activity::excludeCalendars, read::mapList<readExclusion>, nullptr,
          mapListValue<exclusionMap, ActivityExclusion>>(u"excludeCalendars", FieldUse::All & ~FieldUse::Copy),
    FIELD(evidencePhotoUrl, read::optional<QString>),
    FIELD(consequencesModeRuleId, read::optional<QString>),
    FIELD(consequencesNoRewards, read::optional<bool>),
    FIXED(completedAt, read::optional<Timestamp>),
    FIXED(approvedAt, read::optional<Timestamp>),
    FIXED(rejectedAt, read::optional<Timestamp>),
    FIXED(completedNoRewards, read::optional<bool>),
    field<Activity, &Activity::id, nullptr>(u"id", FieldUse::Compare),
    field<Activity, &Activity::isActivityTemplate, nullptr, &Activity::Changes::isActivityTemplate>(
        u"isActivityTemplate", FieldUse::Compare | FieldUse::Copy),
});

#undef FIXED
#undef FIELD

}  // namespace

Activity Activity::fromDocumentSnapshot(const QString& id, const ValueMap& map, RecordLog& log) {
    try {
        Activity a;
        a.id = id;
        readFields(a, map, kActivityFields, log);
        // The table row for the reminders has no reader, so without this call they would stay
        // empty after a read.
        a.reminders = Reminder::fromDocumentSnapshotAsList(map.find(u"reminders"), log);
        return a;
    } catch (const RecordFormatError& failure) {
        // A fresh object, so nothing read before the failure leaks into the placeholder: it holds
        // the defaults, the id and the failure text.
        Activity placeholder;
        placeholder.id = id;
        placeholder.instance.name = u"Error: copy with "_s + failure.message();
        // This is what makes isPlaceholder true and forRequest refuse; the error text in the name
        // is only for display.
        placeholder.readFailure_ = failure.message();
        return placeholder;
    }
}

platform::Expected<ValueMap> Activity::forRequest() const {
    // The check comes before any field is written, so the defaults of a placeholder never reach
    // the returned map.
    if (readFailure_) return placeholderWriteRefused(u"Activity", id.value_or(QString()), *readFailure_);
    return writeFields(*this, kActivityFields);
}

Activity Activity::copyWith(const Changes& c) const {
    Activity copy = copyFields(*this, c, kActivityFields);
    // There is no fallback to the current id: a caller that changes an existing document must pass
    // its id again.
    copy.id = c.id;
    if (c.tags) {
        copy.tags.clear();
        // Keeps the first of equal tags, so "a", "b", "a" becomes "a", "b". The list has to stay
        // free of duplicates because it stands for a set.
        for (const QString& tag : *c.tags)
            if (!copy.tags.contains(tag)) copy.tags.append(tag);
    }
    if (c.excludeCalendars) {
        copy.excludeCalendars.clear();
        // Two exclusions count as equal only when avatar, date and dateString all match; the same
        // avatar and day with a different `date` stays as a second entry.
        for (const ActivityExclusion& exclusion : *c.excludeCalendars)
            if (std::find(copy.excludeCalendars.begin(), copy.excludeCalendars.end(), exclusion) ==
                copy.excludeCalendars.end())
                copy.excludeCalendars.push_back(exclusion);
    }
    // Without a new status the completion fields stay as they are. With one, all four are set
    // again, so none is left over from the previous status.
    if (c.status) {
        const ActivityStatusEnum status = c.status->first;
        const Timestamp& at = c.status->second;
        copy.status = status;
        // Approval keeps the completion time already held: completed Monday 10:00 and approved
        // Tuesday 9:00 gives completedAt Monday and approvedAt Tuesday. Approved with no earlier
        // completion, both get the time of the change. Any other status clears completedAt, so a
        // later approval after a rejection starts from its own time.
        if (status == ActivityStatusEnum::approval_required) copy.completedAt = at;
        else if (status == ActivityStatusEnum::approved) copy.completedAt = completedAt ? *completedAt : at;
        else copy.completedAt.reset();
        // At most one of approvedAt and rejectedAt is set after a status change, since each is
        // cleared unless its own status was given.
        copy.approvedAt = status == ActivityStatusEnum::approved ? std::optional(at) : std::nullopt;
        copy.rejectedAt = status == ActivityStatusEnum::rejected ? std::optional(at) : std::nullopt;
        if (status == ActivityStatusEnum::approval_required || status == ActivityStatusEnum::approved) {
            // Asked of the copy, not of this activity, so that fields changed in the same call
            // count. It must follow the completedAt step, because the answer is judged at the
            // completion time and not at the approval time.
            copy.completedNoRewards = copy.completedAt ? copy.isConsequencesNoRewardsOverdueAtCompletion(
                                                             TimestampExtensions::toDateTime(*copy.completedAt))
                                                       : false;
        } else {
            copy.completedNoRewards.reset();
        }
    }
    return copy;
}

// Tags are compared as sets, so "a", "b" equals "b", "a"; the table leaves them out of its own
// comparison for this reason. readFailure_ is not compared, though its text also sits in a
// placeholder's instance name.
bool operator==(const Activity& a, const Activity& b) {
    return sameFields(a, b, kActivityFields) &&
           QSet<QString>(a.tags.begin(), a.tags.end()) == QSet<QString>(b.tags.begin(), b.tags.end());
}

QString Activity::toString() const {
    const auto opt = [](const auto& value) -> QString {
        if (!value) return u"null"_s;
        // Picks the type's own toString when it has one; other values, such as text and flags, are
        // wrapped in a Value. The choice is made at compile time, so a type needs to support only
        // the branch it takes.
        if constexpr (requires { value->toString(); }) return value->toString();
        else return Value(*value).toString();
    };
    const auto boolean = [](bool value) { return value ? u"true"_s : u"false"_s; };
    QStringList calendarTexts;
    for (const Calendar& calendar : calendars) calendarTexts.append(calendar.toString());
    QStringList reminderTexts;
    for (const Reminder& reminder : reminders) reminderTexts.append(reminder.toString());
    QStringList exclusionTexts;
    for (const ActivityExclusion& e : excludeCalendars)
        exclusionTexts.append(u"("_s + e.avatarId + u", "_s + opt(e.date) + u", "_s + opt(e.dateString) + u")"_s);
    const auto list = [](const QStringList& items) { return u"["_s + items.join(u", "_s) + u"]"_s; };
    // The status needs ::toString, because inside this class the plain name finds the member,
    // which takes no argument.
    return u"Activity{id: "_s + id.value_or(u"null"_s) + u", applyBonuses: "_s + Value(applyBonuses).toString() +
           u", avatarMap: "_s + Value(avatarMap).toString() + u", initialAvatarMap: "_s +
           Value(initialAvatarMap).toString() + u", belongSmartIds: "_s + list(belongSmartIds) + u", bonuses: "_s +
           opt(bonuses) + u", createdAt: "_s + opt(createdAt) + u", expireAt: "_s + opt(expireAt) +
           u", instance: "_s + instance.toString() + u", lastModifyAt: "_s + opt(lastModifyAt) + u", reward: "_s +
           opt(reward) + u", rewardId: "_s + opt(rewardId) + u", rewardName: "_s + opt(rewardName) +
           u", copyFromActivityTemplate: "_s + boolean(copyFromActivityTemplate) + u", status: "_s +
           ::toString(status) + u", tags: "_s + list(tags) + u", steps: "_s + steps.toString() + u", createdBy: "_s +
           opt(createdBy) + u", calendars: "_s + list(calendarTexts) + u", timeSlot: "_s + opt(timeSlot) +
           u", reminders: "_s + list(reminderTexts) + u", parentScheduleId: "_s + opt(parentScheduleId) +
           u", parentActivityTemplate: "_s + opt(parentActivityTemplate) + u", excludeCalendars: "_s +
           list(exclusionTexts) + u", evidencePhotoUrl: "_s + opt(evidencePhotoUrl) +
           u", consequencesModeRuleId: "_s + opt(consequencesModeRuleId) + u", consequencesNoRewards: "_s +
           opt(consequencesNoRewards) + u", completedAt: "_s + opt(completedAt) + u", approvedAt: "_s +
           opt(approvedAt) + u", rejectedAt: "_s + opt(rejectedAt) + u", completedNoRewards: "_s +
           opt(completedNoRewards) + u", isActivityTemplate: "_s + boolean(isActivityTemplate) + u"}"_s;
}
