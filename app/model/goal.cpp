#include "app/model/goal.h"

#include "app/model/activity_instance.h"
#include "app/model/built_in_text.h"
#include "app/model/record_fields.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

qint64 readGoalCount(const ValueMap& map, QStringView key) {
    const Value* value = RecordFields::present(map, key);
    if (!value) return 0;
    std::optional<qint64> count = value->asInteger();
    // Clients that keep every number as a double store a price of 5 as 5.0; reading that
    // as 0 would make the goal free.
    if (const auto real = value->asDouble(); real && std::isfinite(*real) && *real == std::trunc(*real) &&
                                             std::abs(*real) < 9e15)
        count = qint64(*real);
    if (!count || *count < 0) return 0;
    return *count;
}

platform::Expected<Goal> Goal::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        Goal goal;
        goal.id = id;
        goal.cost = readGoalCount(map, u"cost");
        goal.maxRedemptions = readGoalCount(map, u"maxRedemptions");
        goal.name = RecordFields::textOr(map, u"name", {});
        goal.description = RecordFields::textOr(map, u"description", {});
        goal.localizedName = RecordFields::textOr(map, u"localizedName", {});
        goal.localizedDescription = RecordFields::textOr(map, u"localizedDescription", {});
        goal.linkedAvatars = RecordFields::textListOr(map, u"linkedAvatars", {});
        goal.img = RecordFields::optionalText(map, u"img");
        return goal;
    });
}

ValueMap Goal::forRequest() const {
    return ValueMap{
        {u"name"_s, name},
        {u"description"_s, description},
        {u"linkedAvatars"_s, RecordFields::toValueList(linkedAvatars)},
        {u"cost"_s, cost},
        {u"maxRedemptions"_s, maxRedemptions},
        {u"img"_s, RecordFields::optionalValue(img)},
        {u"localizedName"_s, localizedName},
        {u"localizedDescription"_s, localizedDescription},
    };
}

platform::Expected<Goal> Goal::copyWith(const Changes& c) const {
    Goal copy = *this;
    copy.cost = c.cost.value_or(cost);
    copy.maxRedemptions = c.maxRedemptions.value_or(maxRedemptions);
    if (copy.cost < 0) return platform::Error{u"ArgumentError"_s, u"cost must be non-negative"_s};
    if (copy.maxRedemptions < 0) return platform::Error{u"ArgumentError"_s, u"maxRedemptions must be non-negative"_s};
    applyEditedNameAndDescription(copy, *this, c);
    if (c.img) copy.img = *c.img;
    RecordFields::keepOr(copy.id, c.id);
    RecordFields::keepOr(copy.linkedAvatars, c.linkedAvatars);
    return copy;
}

QString Goal::displayName() const { return displayTextOf(name, localizedName); }
QString Goal::displayDescription() const { return displayTextOf(description, localizedDescription); }

QString Goal::toString() const {
    return u"Goal{id: "_s + id.value_or(u"null"_s) + u", name: "_s + name + u", description: "_s + description +
           u", linkedAvatars: ["_s + linkedAvatars.join(u", "_s) + u"], cost: "_s + QString::number(cost) +
           u", maxRedemptions: "_s + QString::number(maxRedemptions) + u", img: "_s + img.value_or(u"null"_s) +
           u", localizedName: "_s + localizedName + u", localizedDescription: "_s + localizedDescription + u"}"_s;
}
