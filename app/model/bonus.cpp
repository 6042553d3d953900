/*
 * Turns a stored bonus map into a Bonus and back, makes edited copies and builds the texts shown
 * for it. One field table drives reading, writing and copying, so a new stored field needs a row
 * there besides its member and its entry in Changes. Multipliers are kept as whole percentages and
 * become amounts only when a chip is built for a given activity.
 */
#include "app/model/bonus.h"

#include "app/model/activity.h"
#include "app/model/activity_instance.h"
#include "app/model/built_in_text.h"
#include "app/model/friendly_token_gems.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

QString chip(qint64 percent, const Activity* activity, bool tokens) {
    if (!activity) return u"x"_s + QString::number(percent) + u"%"_s;
    // An activity without a reward leaves the base at 0, so the extra is 0 and its text gets no
    // plus sign.
    double base = 0;
    if (activity->reward) base = tokens ? activity->reward->tokens : activity->reward->gems;
    // The cast comes before the division because 25 / 100 in integers would be 0; in doubles, 25
    // percent of a base of 10 gives 2.5.
    const double extra = double(percent) / 100 * base;
    const QString text = FriendlyTokenGems::toFriendlyPoints(extra);
    return extra > 0 ? u"+"_s + text : text;
}

#define FIELD(name, ...) RECORD_FIELD(Bonus, name, __VA_ARGS__)
// Copied by the edited-text rule of copyWith.
#define EDITED(name) field<Bonus, &Bonus::name, read::textOrEmpty>(u"" #name)

// In the order of the stored map; the id is the document's.
constexpr auto kBonusFields = std::to_array({
    FIELD(automatic, read::boolOr<true>),
    EDITED(description),
    FIELD(duration, read::integerOr<0>),
    FIELD(hidden, read::boolOr<false>),
    FIELD(multiplierGems, read::integerOr<0>),
    FIELD(multiplierTokens, read::integerOr<0>),
    EDITED(name),
    FIELD(startAt, read::optional<platform::Timestamp>),
    FIELD(img, read::optional<QString>),
    EDITED(localizedName),
    EDITED(localizedDescription),
    field<Bonus, &Bonus::id, nullptr, &Bonus::Changes::id>(u"id", FieldUse::Copy),
});

#undef EDITED
#undef FIELD

}  // namespace

Bonus Bonus::newPeriod(const platform::Timestamp& now) {
    Bonus bonus;
    bonus.startAt = now;
    return bonus;
}

platform::Expected<Bonus> Bonus::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        Bonus bonus;
        // The id comes from the caller and not from the map: its row in the table has no reader.
        bonus.id = id;
        readFields(bonus, map, kBonusFields);
        return bonus;
    });
}

ValueMap Bonus::forRequest() const { return writeFields(*this, kBonusFields); }

Bonus Bonus::copyWith(const Changes& changes) const {
    Bonus copy = copyFields(*this, changes, kBonusFields);
    // Runs after copyFields because it rewrites both texts in the finished copy. If the key
    // translates to "Weekend", a given " Weekend " is trimmed, found equal and stored as an empty
    // text.
    applyEditedNameAndDescription(copy, *this, changes);
    return copy;
}

QString Bonus::displayName() const { return displayTextOf(name, localizedName); }
QString Bonus::displayDescription() const { return displayTextOf(description, localizedDescription); }

QString Bonus::gemsAsString(const Activity* activity) const { return chip(multiplierGems, activity, false); }
QString Bonus::tokensAsString(const Activity* activity) const { return chip(multiplierTokens, activity, true); }

QString Bonus::toString() const {
    const auto boolean = [](bool value) { return value ? u"true"_s : u"false"_s; };
    return u"Bonus{id: "_s + id.value_or(u"null"_s) + u", automatic: "_s + boolean(automatic) + u", description: "_s +
           description + u", duration: "_s + QString::number(duration) + u", hidden: "_s + boolean(hidden) +
           u", multiplierGems: "_s + QString::number(multiplierGems) + u", multiplierTokens: "_s +
           QString::number(multiplierTokens) + u", name: "_s + name + u", startAt: "_s +
           (startAt ? Value(*startAt).toString() : u"null"_s) + u", img: "_s + img.value_or(u"null"_s) +
           u", localizedName: "_s + localizedName + u", localizedDescription: "_s + localizedDescription + u"}"_s;
}
