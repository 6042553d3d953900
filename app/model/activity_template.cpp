#include "app/model/activity_template.h"

#include "app/model/activity.h"
#include "app/model/record_fields.h"
#include "app/services/log_service.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

QStringList textSet(const ValueMap& map, QStringView key) {
    QStringList set;
    if (!map.contains(key)) return set;
    for (const QString& text : RecordFields::textList(map, key))
        if (!set.contains(text)) set.append(text);
    return set;
}

}  // namespace

// Calendars that fail to read log their own failure.
ActivityTemplate ActivityTemplate::fromDocumentSnapshot(const QString& id, const ValueMap& map, LogService& /*log*/) {
    try {
        ActivityTemplate t;
        t.id = id;
        if (auto bonuses = RecordFields::optionalMap(map, u"bonuses")) t.bonuses = ActivityBonuses::fromJson(*bonuses);
        t.duration = RecordFields::integer(map, u"duration");
        t.linkedSmartIds = RecordFields::textList(map, u"linkedSmartIds");
        t.reward = ActivityReward::fromJson(RecordFields::map(map, u"reward"));
        t.rewardId = RecordFields::optionalText(map, u"rewardId");
        t.rewardName = RecordFields::optionalText(map, u"rewardName");
        t.templateContent = ActivityInstance::fromJson(RecordFields::map(map, u"template"));
        t.tags = textSet(map, u"tags");
        t.calendars = Calendar::fromDocumentSnapshotAsList(map.value(u"calendars"));
        return t;
    } catch (const RecordFormatError& failure) {
        ActivityTemplate placeholder;
        placeholder.id = id;
        placeholder.rewardName = u"Error: "_s + failure.message();
        placeholder.readFailure_ = failure.message();
        return placeholder;
    }
}

platform::Expected<ValueMap> ActivityTemplate::forRequest() const {
    if (readFailure_)
        return RecordFields::placeholderWriteRefused(u"ActivityTemplate", id.value_or(QString()), *readFailure_);
    ValueList calendarMaps;
    for (const Calendar& calendar : calendars) calendarMaps.emplace_back(calendar.forRequest());
    return ValueMap{
        {u"bonuses"_s, bonuses ? Value(bonuses->forRequest()) : Value()},
        {u"duration"_s, duration},
        {u"linkedSmartIds"_s, RecordFields::toValueList(linkedSmartIds)},
        {u"reward"_s, reward.value_or(ActivityReward()).forRequest()},
        {u"rewardId"_s, RecordFields::optionalValue(rewardId)},
        {u"rewardName"_s, RecordFields::optionalValue(rewardName)},
        {u"template"_s, templateContent.forRequest()},
        {u"tags"_s, RecordFields::toValueList(tags)},
        {u"calendars"_s, std::move(calendarMaps)},
    };
}

ActivityTemplate ActivityTemplate::copyWith(const Changes& c) const {
    ActivityTemplate copy = *this;
    if (c.id) copy.id = *c.id;
    RecordFields::keepOr(copy.bonuses, c.bonuses);
    RecordFields::keepOr(copy.duration, c.duration);
    RecordFields::keepOr(copy.linkedSmartIds, c.linkedSmartIds);
    RecordFields::keepOr(copy.reward, c.reward);
    RecordFields::keepOr(copy.rewardId, c.rewardId);
    RecordFields::keepOr(copy.rewardName, c.rewardName);
    RecordFields::keepOr(copy.templateContent, c.templateContent);
    RecordFields::keepOr(copy.tags, c.tags);
    RecordFields::keepOr(copy.calendars, c.calendars);
    return copy;
}

bool ActivityTemplate::linkedToAccountId(const std::optional<QString>& accountId) const {
    return accountId && linkedSmartIds.contains(u"acc_"_s + *accountId);
}

bool ActivityTemplate::linkedToAvatarId(const std::optional<QString>& avatarId) const {
    return avatarId && linkedSmartIds.contains(u"avat_"_s + *avatarId);
}

QString ActivityTemplate::getTagsAsString() const {
    QStringList marked;
    for (const QString& tag : tags) marked.append(u"#"_s + tag);
    return marked.join(u", "_s);
}

QString ActivityTemplate::generateUniqueActivityName(const QString& name, int counter,
                                                     const std::vector<Activity>& activities) {
    if (activities.empty()) return name;
    for (int k = counter;; ++k) {
        const QString candidate = k == 1 ? name : name + u" "_s + QString::number(k);
        const bool taken = std::any_of(activities.begin(), activities.end(), [&](const Activity& activity) {
            return activity.instance.displayName() == candidate;
        });
        if (!taken) return candidate;
    }
}

std::optional<ActivityTemplate> Activity::getActivityTemplate(const std::vector<ActivityTemplate>& templates) const {
    if (copyFromActivityTemplate) return std::nullopt;
    // An activity that could not be read is a stand-in: the catalogue must not gain a
    // template made of its error text and defaults (the save writes the template first).
    if (readFailure_) return std::nullopt;
    const QString ownName = instance.displayName().trimmed().toLower();
    const auto sameAmounts = [&](const ActivityTemplate& t) {
        if (!t.reward || !reward) return !t.reward && !reward;
        return t.reward->tokens == reward->tokens && t.reward->gems == reward->gems;
    };
    const auto found = std::find_if(templates.begin(), templates.end(), [&](const ActivityTemplate& t) {
        return t.templateContent.displayName().trimmed().toLower() == ownName && sameAmounts(t);
    });
    if (found == templates.end()) {
        ActivityTemplate fresh;
        fresh.id = parentActivityTemplate;
        fresh.duration = 0;
        fresh.linkedSmartIds = belongSmartIds;
        fresh.reward = reward;
        fresh.rewardId = rewardId;
        fresh.rewardName = rewardName;
        fresh.tags = tags;
        fresh.calendars = calendars;
        fresh.templateContent = instance;
        return fresh;
    }
    const bool addsSomeone = std::any_of(belongSmartIds.begin(), belongSmartIds.end(),
                                         [&](const QString& smartId) { return !found->linkedSmartIds.contains(smartId); });
    if (!addsSomeone) return std::nullopt;
    return found->copyWith({.linkedSmartIds = found->linkedSmartIds + belongSmartIds});
}

QString ActivityTemplate::toString() const {
    const auto opt = [](const auto& value) -> QString {
        if (!value) return u"null"_s;
        if constexpr (requires { value->toString(); }) return value->toString();
        else return *value;
    };
    QStringList calendarTexts;
    for (const Calendar& calendar : calendars) calendarTexts.append(calendar.toString());
    return u"ActivityTemplate{id: "_s + opt(id) + u", bonuses: "_s + opt(bonuses) + u", duration: "_s +
           QString::number(duration) + u", linkedSmartIds: ["_s + linkedSmartIds.join(u", "_s) + u"], reward: "_s +
           opt(reward) + u", rewardId: "_s + opt(rewardId) + u", rewardName: "_s + opt(rewardName) +
           u", template: "_s + templateContent.toString() + u", tags: ["_s + tags.join(u", "_s) +
           u"], calendars: ["_s + calendarTexts.join(u", "_s) + u"]}"_s;
}

bool operator==(const ActivityTemplate& a, const ActivityTemplate& b) {
    return a.id == b.id && a.bonuses == b.bonuses && a.duration == b.duration && a.linkedSmartIds == b.linkedSmartIds &&
           a.reward == b.reward && a.rewardId == b.rewardId && a.rewardName == b.rewardName &&
           a.templateContent == b.templateContent &&
           QSet<QString>(a.tags.begin(), a.tags.end()) == QSet<QString>(b.tags.begin(), b.tags.end());
}
