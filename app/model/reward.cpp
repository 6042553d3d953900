/*
 * Moves a reward between its stored map, a record and edited copies by way of one field table,
 * which reading, writing and copying share. The id has no reader in that table: it comes from the
 * caller and takes part only in copies.
 */
#include "app/model/reward.h"

#include "app/model/activity_instance.h"
#include "app/model/built_in_text.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using platform::ValueMap;

namespace {

// In the order of the stored map; the id is the document's. A copy edits the name after
// the localised name (see copyWith).
constexpr auto kRewardFields = std::to_array({
    RECORD_FIELD(Reward, gems, RecordFields::read::required<qint64>),
    RecordFields::field<Reward, &Reward::name, RecordFields::read::required<QString>>(u"name"),
    RECORD_FIELD(Reward, tokens, RecordFields::read::required<qint64>),
    RECORD_FIELD(Reward, localizedName, RecordFields::read::textOrEmpty),
    RecordFields::field<Reward, &Reward::id, nullptr, &Reward::Changes::id>(u"id", RecordFields::FieldUse::Copy),
});

}  // namespace

platform::Expected<Reward> Reward::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        Reward reward;
        reward.id = id;
        RecordFields::readFields(reward, map, kRewardFields);
        return reward;
    });
}

ValueMap Reward::forRequest() const { return RecordFields::writeFields(*this, kRewardFields); }

Reward Reward::copyWith(const Changes& c) const {
    Reward copy = RecordFields::copyFields(*this, c, kRewardFields);
    // copyFields must run first, since this needs the copy's localizedName with the change
    // applied. The old name is taken from this object because copy.name may already hold the edit;
    // the result replaces it.
    copy.name = editedTextOf(c.name, name, copy.localizedName);
    return copy;
}

QString Reward::displayName() const { return displayTextOf(name, localizedName); }

QString Reward::toString() const {
    return u"Reward{id: "_s + id.value_or(u"null"_s) + u", gems: "_s + QString::number(gems) + u", name: "_s + name +
           u", tokens: "_s + QString::number(tokens) + u", localizedName: "_s + localizedName + u"}"_s;
}
