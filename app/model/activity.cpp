#include "app/model/activity.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_fields.h"
#include "app/services/log_service.h"
#include "app/utils/parsing_utils.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The day of an older exclusion's "date": its UTC calendar day after adding 12 hours.
QString dateStringOf(const Timestamp& date) {
    return date.toDateTime().addSecs(12 * 3600).toTimeZone(QTimeZone::utc()).date().toString(u"yyyy-MM-dd"_s);
}

ActivityExclusion readExclusion(const ValueMap& map) {
    ActivityExclusion exclusion;
    exclusion.avatarId = RecordFields::text(map, u"avatarId");
    exclusion.date = RecordFields::optionalTimestamp(map, u"date");
    if (map.contains(u"dateString")) exclusion.dateString = RecordFields::optionalText(map, u"dateString");
    else if (exclusion.date) exclusion.dateString = dateStringOf(*exclusion.date);
    return exclusion;
}

QStringList textSet(const ValueMap& map, QStringView key) {
    QStringList set;
    if (!map.contains(key)) return set;
    for (const QString& text : RecordFields::textList(map, key))
        if (!set.contains(text)) set.append(text);
    return set;
}

Value optionalMapValue(const auto& record) { return record ? Value(record->forRequest()) : Value(); }

}  // namespace

Activity Activity::fromDocumentSnapshot(const QString& id, const ValueMap& map, LogService& log) {
    try {
        Activity a;
        a.id = id;
        a.applyBonuses = RecordFields::optionalMap(map, u"applyBonuses").value_or(ValueMap{});
        a.avatarMap = RecordFields::map(map, u"avatarMap");
        if (map.contains(u"initialAvatarMap")) {
            const ValueMap initial = RecordFields::map(map, u"initialAvatarMap");
            for (const auto& [avatarId, name] : initial) {
                if (!name.isText()) RecordFields::failKind(u"initialAvatarMap", u"String", name);
                a.initialAvatarMap.insert(avatarId, name);
            }
        }
        a.belongSmartIds = RecordFields::textList(map, u"belongSmartIds");
        if (auto bonuses = RecordFields::optionalMap(map, u"bonuses")) a.bonuses = ActivityBonuses::fromJson(*bonuses);
        a.createdAt = RecordFields::optionalTimestamp(map, u"createdAt");
        a.expireAt = RecordFields::optionalTimestamp(map, u"expireAt");
        a.lastModifyAt = RecordFields::optionalTimestamp(map, u"lastModifyAt");
        a.completedAt = RecordFields::optionalTimestamp(map, u"completedAt");
        a.approvedAt = RecordFields::optionalTimestamp(map, u"approvedAt");
        a.rejectedAt = RecordFields::optionalTimestamp(map, u"rejectedAt");
        a.instance = ActivityInstance::fromJson(RecordFields::map(map, u"instance"));
        a.reward = ActivityReward::fromJson(RecordFields::map(map, u"reward"));
        a.rewardId = RecordFields::optionalText(map, u"rewardId");
        a.rewardName = RecordFields::optionalText(map, u"rewardName");
        a.createdBy = RecordFields::optionalText(map, u"createdBy");
        a.parentScheduleId = RecordFields::optionalText(map, u"parentScheduleId");
        a.parentActivityTemplate = RecordFields::optionalText(map, u"parentActivityTemplate");
        a.consequencesModeRuleId = RecordFields::optionalText(map, u"consequencesModeRuleId");
        a.evidencePhotoUrl = RecordFields::optionalText(map, u"evidencePhotoUrl");
        if (auto status = RecordFields::optionalText(map, u"status"))
            a.status = ActivityStatusParser::toActivityStatusEnum(*status).value_or(ActivityStatusEnum::due);
        a.tags = textSet(map, u"tags");
        if (auto steps = RecordFields::optionalMap(map, u"steps")) a.steps = StepsReward::fromJson(*steps);
        a.copyFromActivityTemplate = RecordFields::boolOr(map, u"copyFromActivityTemplate", false);
        a.calendars = Calendar::fromDocumentSnapshotAsList(map.value(u"calendars"));
        if (auto slot = RecordFields::optionalMap(map, u"timeSlot"))
            a.timeSlot = CalendarTimeSlot::fromDocumentSnapshot(*slot);
        a.reminders = Reminder::fromDocumentSnapshotAsList(map.find(u"reminders"), log);
        if (auto exclusions = RecordFields::optionalList(map, u"excludeCalendars"))
            for (const Value& element : *exclusions)
                a.excludeCalendars.push_back(readExclusion(RecordFields::elementMap(u"excludeCalendars", element)));
        a.consequencesNoRewards = RecordFields::optionalBool(map, u"consequencesNoRewards");
        a.completedNoRewards = RecordFields::optionalBool(map, u"completedNoRewards");
        return a;
    } catch (const RecordFormatError& failure) {
        Activity placeholder;
        placeholder.id = id;
        placeholder.instance.name = u"Error: copy with "_s + failure.message();
        placeholder.readFailure_ = failure.message();
        return placeholder;
    }
}

platform::Expected<ValueMap> Activity::forRequest() const {
    if (readFailure_) return RecordFields::placeholderWriteRefused(u"Activity", id.value_or(QString()), *readFailure_);
    ValueList calendarMaps;
    for (const Calendar& calendar : calendars) calendarMaps.emplace_back(calendar.forRequest());
    ValueList reminderMaps;
    for (const Reminder& reminder : reminders) reminderMaps.emplace_back(reminder.forRequest());
    ValueList exclusionMaps;
    for (const ActivityExclusion& exclusion : excludeCalendars)
        exclusionMaps.emplace_back(ValueMap{{u"avatarId"_s, exclusion.avatarId},
                                            {u"date"_s, RecordFields::optionalValue(exclusion.date)},
                                            {u"dateString"_s, RecordFields::optionalValue(exclusion.dateString)}});
    return ValueMap{
        {u"applyBonuses"_s, applyBonuses},
        {u"avatarMap"_s, avatarMap},
        {u"initialAvatarMap"_s, initialAvatarMap},
        {u"belongSmartIds"_s, RecordFields::toValueList(belongSmartIds)},
        {u"bonuses"_s, optionalMapValue(bonuses)},
        {u"createdAt"_s, RecordFields::optionalValue(createdAt)},
        {u"expireAt"_s, RecordFields::optionalValue(expireAt)},
        {u"instance"_s, instance.forRequest()},
        {u"lastModifyAt"_s, RecordFields::optionalValue(lastModifyAt)},
        {u"reward"_s, optionalMapValue(reward)},
        {u"rewardId"_s, RecordFields::optionalValue(rewardId)},
        {u"rewardName"_s, RecordFields::optionalValue(rewardName)},
        {u"copyFromActivityTemplate"_s, copyFromActivityTemplate},
        {u"status"_s, ActivityStatusEnumExt::storedForm(status)},
        {u"tags"_s, RecordFields::toValueList(tags)},
        {u"steps"_s, steps.forRequest()},
        {u"createdBy"_s, RecordFields::optionalValue(createdBy)},
        {u"calendars"_s, std::move(calendarMaps)},
        {u"timeSlot"_s, optionalMapValue(timeSlot)},
        {u"reminders"_s, std::move(reminderMaps)},
        {u"parentScheduleId"_s, RecordFields::optionalValue(parentScheduleId)},
        {u"parentActivityTemplate"_s, RecordFields::optionalValue(parentActivityTemplate)},
        {u"excludeCalendars"_s, std::move(exclusionMaps)},
        {u"evidencePhotoUrl"_s, RecordFields::optionalValue(evidencePhotoUrl)},
        {u"consequencesModeRuleId"_s, RecordFields::optionalValue(consequencesModeRuleId)},
        {u"consequencesNoRewards"_s, RecordFields::optionalValue(consequencesNoRewards)},
        {u"completedAt"_s, RecordFields::optionalValue(completedAt)},
        {u"approvedAt"_s, RecordFields::optionalValue(approvedAt)},
        {u"rejectedAt"_s, RecordFields::optionalValue(rejectedAt)},
        {u"completedNoRewards"_s, RecordFields::optionalValue(completedNoRewards)},
    };
}

Activity Activity::copyWith(const Changes& c) const {
    Activity copy = *this;
    copy.id = c.id;
    RecordFields::keepOr(copy.applyBonuses, c.applyBonuses);
    RecordFields::keepOr(copy.avatarMap, c.avatarMap);
    RecordFields::keepOr(copy.initialAvatarMap, c.initialAvatarMap);
    RecordFields::keepOr(copy.belongSmartIds, c.belongSmartIds);
    RecordFields::keepOr(copy.bonuses, c.bonuses);
    RecordFields::keepOr(copy.createdAt, c.createdAt);
    RecordFields::keepOr(copy.expireAt, c.expireAt);
    RecordFields::keepOr(copy.instance, c.instance);
    RecordFields::keepOr(copy.lastModifyAt, c.lastModifyAt);
    RecordFields::keepOr(copy.reward, c.reward);
    RecordFields::keepOr(copy.rewardId, c.rewardId);
    RecordFields::keepOr(copy.rewardName, c.rewardName);
    RecordFields::keepOr(copy.copyFromActivityTemplate, c.copyFromActivityTemplate);
    RecordFields::keepOr(copy.isActivityTemplate, c.isActivityTemplate);
    RecordFields::keepOr(copy.steps, c.steps);
    RecordFields::keepOr(copy.createdBy, c.createdBy);
    RecordFields::keepOr(copy.calendars, c.calendars);
    RecordFields::keepOr(copy.reminders, c.reminders);
    RecordFields::keepOr(copy.parentScheduleId, c.parentScheduleId);
    RecordFields::keepOr(copy.parentActivityTemplate, c.parentActivityTemplate);
    RecordFields::keepOr(copy.evidencePhotoUrl, c.evidencePhotoUrl);
    if (c.tags) {
        copy.tags.clear();
        for (const QString& tag : *c.tags)
            if (!copy.tags.contains(tag)) copy.tags.append(tag);
    }
    if (c.excludeCalendars) {
        copy.excludeCalendars.clear();
        for (const ActivityExclusion& exclusion : *c.excludeCalendars)
            if (std::find(copy.excludeCalendars.begin(), copy.excludeCalendars.end(), exclusion) ==
                copy.excludeCalendars.end())
                copy.excludeCalendars.push_back(exclusion);
    }
    if (c.timeSlot) copy.timeSlot = *c.timeSlot;
    if (c.consequencesModeRuleId) copy.consequencesModeRuleId = *c.consequencesModeRuleId;
    if (c.consequencesNoRewards) copy.consequencesNoRewards = *c.consequencesNoRewards;
    if (c.status) {
        const ActivityStatusEnum status = c.status->first;
        const Timestamp& at = c.status->second;
        copy.status = status;
        if (status == ActivityStatusEnum::approval_required) copy.completedAt = at;
        else if (status == ActivityStatusEnum::approved) copy.completedAt = completedAt ? *completedAt : at;
        else copy.completedAt.reset();
        copy.approvedAt = status == ActivityStatusEnum::approved ? std::optional(at) : std::nullopt;
        copy.rejectedAt = status == ActivityStatusEnum::rejected ? std::optional(at) : std::nullopt;
        if (status == ActivityStatusEnum::approval_required || status == ActivityStatusEnum::approved) {
            copy.completedNoRewards =
                copy.completedAt
                    ? copy.isConsequencesNoRewardsOverdueAtCompletion(TimestampExtensions::toDateTime(*copy.completedAt))
                    : false;
        } else {
            copy.completedNoRewards.reset();
        }
    }
    return copy;
}

bool operator==(const Activity& a, const Activity& b) {
    return static_cast<const ActivityFields&>(a).id == b.id && a.applyBonuses == b.applyBonuses &&
           a.avatarMap == b.avatarMap && a.initialAvatarMap == b.initialAvatarMap &&
           a.belongSmartIds == b.belongSmartIds && a.bonuses == b.bonuses && a.createdAt == b.createdAt &&
           a.expireAt == b.expireAt && a.instance == b.instance && a.lastModifyAt == b.lastModifyAt &&
           a.reward == b.reward && a.rewardId == b.rewardId && a.rewardName == b.rewardName &&
           a.copyFromActivityTemplate == b.copyFromActivityTemplate && a.status == b.status &&
           QSet<QString>(a.tags.begin(), a.tags.end()) == QSet<QString>(b.tags.begin(), b.tags.end()) &&
           a.steps == b.steps && a.createdBy == b.createdBy && a.calendars == b.calendars &&
           a.timeSlot == b.timeSlot && a.reminders == b.reminders && a.parentScheduleId == b.parentScheduleId &&
           a.parentActivityTemplate == b.parentActivityTemplate && a.excludeCalendars == b.excludeCalendars &&
           a.evidencePhotoUrl == b.evidencePhotoUrl && a.consequencesModeRuleId == b.consequencesModeRuleId &&
           a.consequencesNoRewards == b.consequencesNoRewards && a.completedAt == b.completedAt &&
           a.approvedAt == b.approvedAt && a.rejectedAt == b.rejectedAt &&
           a.completedNoRewards == b.completedNoRewards && a.isActivityTemplate == b.isActivityTemplate;
}

QString Activity::toString() const {
    const auto opt = [](const auto& value) -> QString {
        if (!value) return u"null"_s;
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
