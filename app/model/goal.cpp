/*
 * Reads, writes and copies goals through one table, kGoalFields, in which a row ties a stored key
 * to a member and its reader. A new stored field therefore needs a row there as well as members in
 * Goal and Changes. Copying adds checks on the two counts and a separate rule for edited texts.
 * toString lists the members by hand and has to be extended separately.
 */
#include "app/model/goal.h"

#include "app/model/activity_instance.h"
#include "app/model/built_in_text.h"
#include "app/model/record_table.h"

#include <cmath>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

// A missing key and a negative number both end as 0, so a goal that was read never breaks the rule
// that its counts are not negative. The bound of 9e15 lies below 2^53, up to which a double holds
// every whole number exactly, so the cast loses nothing.
qint64 readGoalCount(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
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

namespace {

#define FIELD(name, ...) RECORD_FIELD(Goal, name, __VA_ARGS__)
// Copied by the edited-text rule of copyWith.
#define EDITED(name) field<Goal, &Goal::name, read::textOrEmpty>(u"" #name)

// In the order of the stored map; the id is the document's.
constexpr auto kGoalFields = std::to_array({
    EDITED(name),
    EDITED(description),
    FIELD(linkedAvatars, read::textListOrEmpty),
    FIELD(cost, readGoalCount),
    FIELD(maxRedemptions, readGoalCount),
    FIELD(img, read::optional<QString>),
    EDITED(localizedName),
    EDITED(localizedDescription),
    field<Goal, &Goal::id, nullptr, &Goal::Changes::id>(u"id", FieldUse::Copy),
});

#undef EDITED
#undef FIELD

}  // namespace

platform::Expected<Goal> Goal::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        Goal goal;
        // The id comes from the parameter, not from the map's contents.
        goal.id = id;
        readFields(goal, map, kGoalFields);
        return goal;
    });
}

ValueMap Goal::forRequest() const { return writeFields(*this, kGoalFields); }

platform::Expected<Goal> Goal::copyWith(const Changes& changes) const {
    // The checks below look at the finished copy, so a negative count already held by this goal is
    // refused too, even when the changes do not touch it. This goal itself stays as it was.
    Goal copy = copyFields(*this, changes, kGoalFields);
    if (copy.cost < 0) return platform::Error{u"ArgumentError"_s, u"cost must be non-negative"_s};
    if (copy.maxRedemptions < 0) return platform::Error{u"ArgumentError"_s, u"maxRedemptions must be non-negative"_s};
    // Runs after the plain copy because it adjusts that copy, and takes the unchanged goal and the
    // changes as well.
    applyEditedNameAndDescription(copy, *this, changes);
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
