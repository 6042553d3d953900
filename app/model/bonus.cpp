#include "app/model/bonus.h"

#include "app/model/activity.h"
#include "app/model/activity_instance.h"
#include "app/model/built_in_text.h"
#include "app/model/friendly_token_gems.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

QString chip(qint64 percent, const Activity* activity, bool tokens) {
    if (!activity) return u"x"_s + QString::number(percent) + u"%"_s;
    double base = 0;
    if (activity->reward) base = tokens ? activity->reward->tokens : activity->reward->gems;
    const double extra = double(percent) / 100 * base;
    const QString text = FriendlyTokenGems::toFriendlyPoints(extra);
    return extra > 0 ? u"+"_s + text : text;
}

}  // namespace

Bonus Bonus::newPeriod(const platform::Timestamp& now) {
    Bonus bonus;
    bonus.startAt = now;
    return bonus;
}

platform::Expected<Bonus> Bonus::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        Bonus bonus;
        bonus.id = id;
        bonus.automatic = RecordFields::boolOr(map, u"automatic", true);
        bonus.description = RecordFields::textOr(map, u"description", {});
        bonus.duration = RecordFields::integerOr(map, u"duration", 0);
        bonus.hidden = RecordFields::boolOr(map, u"hidden", false);
        bonus.multiplierGems = RecordFields::integerOr(map, u"multiplierGems", 0);
        bonus.multiplierTokens = RecordFields::integerOr(map, u"multiplierTokens", 0);
        bonus.name = RecordFields::textOr(map, u"name", {});
        bonus.startAt = RecordFields::optionalTimestamp(map, u"startAt");
        bonus.img = RecordFields::optionalText(map, u"img");
        bonus.localizedName = RecordFields::textOr(map, u"localizedName", {});
        bonus.localizedDescription = RecordFields::textOr(map, u"localizedDescription", {});
        return bonus;
    });
}

ValueMap Bonus::forRequest() const {
    return ValueMap{
        {u"automatic"_s, automatic},
        {u"description"_s, description},
        {u"duration"_s, duration},
        {u"hidden"_s, hidden},
        {u"multiplierGems"_s, multiplierGems},
        {u"multiplierTokens"_s, multiplierTokens},
        {u"name"_s, name},
        {u"startAt"_s, RecordFields::optionalValue(startAt)},
        {u"img"_s, RecordFields::optionalValue(img)},
        {u"localizedName"_s, localizedName},
        {u"localizedDescription"_s, localizedDescription},
    };
}

Bonus Bonus::copyWith(const Changes& c) const {
    Bonus copy = *this;
    applyEditedNameAndDescription(copy, *this, c);
    if (c.img) copy.img = *c.img;
    RecordFields::keepOr(copy.id, c.id);
    RecordFields::keepOr(copy.automatic, c.automatic);
    RecordFields::keepOr(copy.duration, c.duration);
    RecordFields::keepOr(copy.hidden, c.hidden);
    RecordFields::keepOr(copy.multiplierGems, c.multiplierGems);
    RecordFields::keepOr(copy.multiplierTokens, c.multiplierTokens);
    RecordFields::keepOr(copy.startAt, c.startAt);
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
