/*
 * Reads, writes, copies and compares catalogue templates through one field table, and works out
 * which template an activity should add to the catalogue. A document that fails to read becomes a
 * placeholder holding the failure, and forRequest checks that mark before it writes anything.
 * Activity::getActivityTemplate looks for a template with the same name and amounts, then returns
 * a new one, a copy with more links, or nothing when there is nothing to save.
 */
#include "app/model/activity_template.h"

#include "app/model/activity.h"
#include "app/model/record_table.h"
#include "app/model/record_log.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// An absent reward is written as a map of four zeros, so the stored "reward" key holds a map in
// either case.
ValueMap rewardOrNone(const std::optional<ActivityReward>& reward) {
    return reward.value_or(ActivityReward()).forRequest();
}

// Covers the members stored under their own name with default handling. The entries spelled out in
// full need a different key, a writer of their own or fewer uses; id has no reader and is only
// compared and copied, as it comes from the document and not from its map.
#define FIELD(name, ...) RECORD_FIELD(ActivityTemplate, name, __VA_ARGS__)

// In the order of the stored map. The tag set compares without regard to order
// (operator==); the calendars are not compared. Calendars that fail to read log their
// own failure.
constexpr auto kActivityTemplateFields = std::to_array({
    FIELD(bonuses, read::optionalPart<ActivityBonuses>),
    FIELD(duration, read::required<qint64>),
    FIELD(linkedSmartIds, read::required<QStringList>),
    field<ActivityTemplate, &ActivityTemplate::reward, read::part<ActivityReward>, &ActivityTemplate::Changes::reward,
          rewardOrNone>(u"reward"),
    FIELD(rewardId, read::optional<QString>),
    FIELD(rewardName, read::optional<QString>),
    field<ActivityTemplate, &ActivityTemplate::templateContent, read::part<ActivityInstance>,
          &ActivityTemplate::Changes::templateContent>(u"template"),
    field<ActivityTemplate, &ActivityTemplate::tags, read::textSet, &ActivityTemplate::Changes::tags>(
        u"tags", FieldUse::All & ~FieldUse::Compare),
    field<ActivityTemplate, &ActivityTemplate::calendars, read::listOf<Calendar>,
          &ActivityTemplate::Changes::calendars>(u"calendars", FieldUse::All & ~FieldUse::Compare),
    field<ActivityTemplate, &ActivityTemplate::id, nullptr, &ActivityTemplate::Changes::id>(
        u"id", FieldUse::Compare | FieldUse::Copy),
});

#undef FIELD

}  // namespace

ActivityTemplate ActivityTemplate::fromDocumentSnapshot(const QString& id, const ValueMap& map, RecordLog& log) {
    try {
        ActivityTemplate t;
        t.id = id;
        readFields(t, map, kActivityTemplateFields, log);
        return t;
    } catch (const RecordFormatError& failure) {
        // Starts from a new object because t may be half filled when the read throws; its partial
        // values must not look like real content.
        ActivityTemplate placeholder;
        placeholder.id = id;
        placeholder.rewardName = u"Error: "_s + failure.message();
        placeholder.readFailure_ = failure.message();
        return placeholder;
    }
}

platform::Expected<ValueMap> ActivityTemplate::forRequest() const {
    if (readFailure_) return placeholderWriteRefused(u"ActivityTemplate", id.value_or(QString()), *readFailure_);
    return writeFields(*this, kActivityTemplateFields);
}

ActivityTemplate ActivityTemplate::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kActivityTemplateFields);
}

bool ActivityTemplate::linkedToAccountId(const std::optional<QString>& accountId) const {
    // Links hold accounts and avatars in one list, told apart by prefix. A missing id is linked to
    // nothing.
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
    // With no activities the plain name is returned, whatever the counter.
    if (activities.empty()) return name;
    for (int k = counter;; ++k) {
        // Only number 1 stands for the bare name. From counter 1, with "Walk" and "Walk 2" taken,
        // the result is "Walk 3"; from counter 2 the bare name is not tried. The comparison is
        // exact, so "walk" does not block "Walk".
        const QString candidate = k == 1 ? name : name + u" "_s + QString::number(k);
        const bool taken = std::any_of(activities.begin(), activities.end(), [&](const Activity& activity) {
            return activity.instance.displayName() == candidate;
        });
        if (!taken) return candidate;
    }
}

std::optional<ActivityTemplate> Activity::getActivityTemplate(const std::vector<ActivityTemplate>& templates) const {
    // An activity made from a template adds nothing to the catalogue.
    if (copyFromActivityTemplate) return std::nullopt;
    // An activity that could not be read is a stand-in: the catalogue must not gain a
    // template made of its error text and defaults (the save writes the template first).
    if (readFailure_) return std::nullopt;
    const QString ownName = instance.displayName().trimmed().toLower();
    const auto sameAmounts = [&](const ActivityTemplate& t) {
        // Two absent rewards match, but an absent one does not match a reward of zeros. Below,
        // only tokens and gems count; the other two amounts may differ.
        if (!t.reward || !reward) return !t.reward && !reward;
        return t.reward->tokens == reward->tokens && t.reward->gems == reward->gems;
    };
    const auto found = std::find_if(templates.begin(), templates.end(), [&](const ActivityTemplate& t) {
        return t.templateContent.displayName().trimmed().toLower() == ownName && sameAmounts(t);
    });
    if (found == templates.end()) {
        ActivityTemplate fresh;
        // Takes over the activity's parent template id, which may be unset.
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
    const bool addsSomeone = std::any_of(belongSmartIds.begin(), belongSmartIds.end(), [&](const QString& smartId) {
        return !found->linkedSmartIds.contains(smartId);
    });
    // The catalogue already links everyone assigned, so there is nothing to write.
    if (!addsSomeone) return std::nullopt;
    // The copy keeps the found template's id and its other fields, so saving it extends that entry
    // and creates no second one.
    return found->copyWith({.linkedSmartIds = found->linkedSmartIds + belongSmartIds});
}

QString ActivityTemplate::toString() const {
    const auto opt = [](const auto& value) -> QString {
        if (!value) return u"null"_s;
        // Types with their own toString use it; anything else must convert to QString, as the
        // plain text fields do.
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
    // The table leaves tags out of its comparison because list equality would depend on order; as
    // sets, "a, b" equals "b, a".
    return sameFields(a, b, kActivityTemplateFields) &&
           QSet<QString>(a.tags.begin(), a.tags.end()) == QSet<QString>(b.tags.begin(), b.tags.end());
}
