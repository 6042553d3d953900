#include "app/model/reward.h"

#include "app/model/activity_instance.h"
#include "app/model/built_in_text.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::ValueMap;

platform::Expected<Reward> Reward::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        Reward reward;
        reward.id = id;
        reward.gems = RecordFields::integer(map, u"gems");
        reward.name = RecordFields::text(map, u"name");
        reward.tokens = RecordFields::integer(map, u"tokens");
        reward.localizedName = RecordFields::textOr(map, u"localizedName", {});
        return reward;
    });
}

ValueMap Reward::forRequest() const {
    return ValueMap{{u"gems"_s, gems}, {u"name"_s, name}, {u"tokens"_s, tokens}, {u"localizedName"_s, localizedName}};
}

Reward Reward::copyWith(const Changes& c) const {
    Reward copy = *this;
    copy.localizedName = c.localizedName.value_or(localizedName);
    copy.name = editedTextOf(c.name, name, copy.localizedName);
    RecordFields::keepOr(copy.id, c.id);
    RecordFields::keepOr(copy.gems, c.gems);
    RecordFields::keepOr(copy.tokens, c.tokens);
    return copy;
}

QString Reward::displayName() const { return displayTextOf(name, localizedName); }

QString Reward::toString() const {
    return u"Reward{id: "_s + id.value_or(u"null"_s) + u", gems: "_s + QString::number(gems) + u", name: "_s + name +
           u", tokens: "_s + QString::number(tokens) + u", localizedName: "_s + localizedName + u"}"_s;
}
