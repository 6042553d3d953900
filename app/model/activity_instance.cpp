#include "app/model/activity_instance.h"

#include "app/model/built_in_text.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

std::optional<bool> checkedFlag(QStringView key, const Value& value) {
    if (value.isNull()) return std::nullopt;
    if (!value.isBool()) RecordFields::failKind(key, u"bool", value);
    return *value.asBool();
}

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }

}  // namespace

ActivityInstance ActivityInstance::fromJson(const ValueMap& map) {
    ActivityInstance content;
    const ValueMap older = RecordFields::map(map, u"checklist");
    for (const auto& [text, flag] : older) content.checklist.emplace_back(text, checkedFlag(u"checklist", flag));
    if (auto ordered = RecordFields::optionalList(map, u"checklistOrdered")) {
        for (const Value& element : *ordered) {
            const ValueMap& item = RecordFields::elementMap(u"checklistOrdered", element);
            content.checklist.emplace_back(RecordFields::text(item, u"first"),
                                           checkedFlag(u"second", item.value(u"second")));
        }
    }
    content.autoApproval = RecordFields::boolean(map, u"autoApproval");
    content.multiply = RecordFields::integer(map, u"multiply");
    content.quantity = RecordFields::integer(map, u"quantity");
    content.name = RecordFields::text(map, u"name");
    content.description = RecordFields::textOr(map, u"description", {});
    content.localizedName = RecordFields::textOr(map, u"localizedName", {});
    content.localizedDescription = RecordFields::textOr(map, u"localizedDescription", {});
    content.img = RecordFields::optionalText(map, u"img");
    content.requireEvidence = RecordFields::boolOr(map, u"requireEvidence", false);
    content.noBonus = RecordFields::boolOr(map, u"noBonus", false);
    return content;
}

ValueMap ActivityInstance::forRequest() const {
    ValueList ordered;
    for (const ChecklistItem& item : checklist)
        ordered.emplace_back(ValueMap{{u"first"_s, item.first},
                                      {u"second"_s, item.second ? Value(*item.second) : Value()}});
    return ValueMap{
        {u"autoApproval"_s, autoApproval},
        {u"checklist"_s, ValueMap{}},
        {u"checklistOrdered"_s, std::move(ordered)},
        {u"multiply"_s, multiply},
        {u"name"_s, name},
        {u"description"_s, description},
        {u"img"_s, RecordFields::optionalValue(img)},
        {u"quantity"_s, quantity},
        {u"localizedName"_s, localizedName},
        {u"localizedDescription"_s, localizedDescription},
        {u"requireEvidence"_s, requireEvidence},
        {u"noBonus"_s, noBonus},
    };
}

ActivityInstance ActivityInstance::copyWith(const Changes& c) const {
    ActivityInstance copy = *this;
    applyEditedNameAndDescription(copy, *this, c);
    if (c.img) copy.img = *c.img;
    RecordFields::keepOr(copy.autoApproval, c.autoApproval);
    RecordFields::keepOr(copy.checklist, c.checklist);
    RecordFields::keepOr(copy.multiply, c.multiply);
    RecordFields::keepOr(copy.quantity, c.quantity);
    RecordFields::keepOr(copy.requireEvidence, c.requireEvidence);
    RecordFields::keepOr(copy.noBonus, c.noBonus);
    return copy;
}

QString ActivityInstance::displayName() const { return displayTextOf(name, localizedName); }
QString ActivityInstance::displayDescription() const { return displayTextOf(description, localizedDescription); }

QString ActivityInstance::toString() const {
    QStringList items;
    for (const ChecklistItem& item : checklist)
        items.append(u"("_s + item.first + u", "_s + (item.second ? boolText(*item.second) : u"null"_s) + u")"_s);
    return u"ActivityInstance{autoApproval: "_s + boolText(autoApproval) + u", checklist: ["_s + items.join(u", "_s) +
           u"], multiply: "_s + QString::number(multiply) + u", name: "_s + name + u", description: "_s +
           description + u", img: "_s + img.value_or(u"null"_s) + u", quantity: "_s + QString::number(quantity) +
           u", localizedName: "_s + localizedName + u", localizedDescription: "_s + localizedDescription +
           u", requireEvidence: "_s + boolText(requireEvidence) + u", noBonus: "_s + boolText(noBonus) + u"}"_s;
}
