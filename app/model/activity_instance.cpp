/*
 * Converts the content of an activity or template to and from its stored map through one field
 * table, and copies and prints it. The checklist has two stored forms: reading joins the older map
 * and the ordered list into one vector, and writing puts all items in the list and leaves the map
 * empty. Names and descriptions stay out of the plain table copy, because copyWith settles them in
 * a second step that also looks at the source.
 */
#include "app/model/activity_instance.h"

#include "app/model/built_in_text.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Keeps three states apart: null is not yet answered, true and false are answers. The kind check
// has to stand before the last line, which dereferences asBool.
std::optional<bool> checkedFlag(QStringView key, const Value& value) {
    if (value.isNull()) return std::nullopt;
    if (!value.isBool()) failKind(key, u"bool", value);
    return *value.asBool();
}

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }

// The older checklist map first, then the ordered list of {"first", "second"} items.
void readChecklist(ActivityInstance& content, const ValueMap& map, QStringView key) {
    // `key` is "checklistOrdered", so the older key is named here. Items of both forms are
    // appended: {"Sweep": true} in the map and "Mop" with null in the list give Sweep checked,
    // then Mop unanswered. Items do not double on the next read, because writing empties the map.
    for (const auto& [text, flag] : RecordFields::map(map, u"checklist"))
        content.checklist.emplace_back(text, checkedFlag(u"checklist", flag));
    if (auto ordered = optionalList(map, key)) {
        for (const Value& element : *ordered) {
            const ValueMap& item = elementMap(key, element);
            content.checklist.emplace_back(text(item, u"first"), checkedFlag(u"second", item.value(u"second")));
        }
    }
}

// A list, unlike a map keyed by text, can hold two items with the same text and keeps the items in
// their order.
ValueList orderedChecklist(const std::vector<ChecklistItem>& checklist) {
    ValueList ordered;
    for (const ChecklistItem& item : checklist)
        ordered.emplace_back(ValueMap{{u"first"_s, item.first}, {u"second"_s, optionalValue(item.second)}});
    return ordered;
}

// The older map is written empty: its items move to the ordered list.
ValueMap emptyChecklist(const ActivityInstance&) { return {}; }

#define FIELD(name, ...) RECORD_FIELD(ActivityInstance, name, __VA_ARGS__)
// Copied by the edited-text rule of copyWith.
#define EDITED(name) field<ActivityInstance, &ActivityInstance::name, read::textOrEmpty>(u"" #name)

// In the order of the stored map.
constexpr auto kActivityInstanceFields = std::to_array({
    FIELD(autoApproval, read::required<bool>),
    derived<ActivityInstance, emptyChecklist>(u"checklist"),
    field<ActivityInstance, &ActivityInstance::checklist, readChecklist, &ActivityInstance::Changes::checklist,
          orderedChecklist>(u"checklistOrdered"),
    FIELD(multiply, read::required<qint64>),
    field<ActivityInstance, &ActivityInstance::name, read::required<QString>>(u"name", FieldUse::All & ~FieldUse::Copy),
    EDITED(description),
    FIELD(img, read::optional<QString>),
    FIELD(quantity, read::required<qint64>),
    EDITED(localizedName),
    EDITED(localizedDescription),
    FIELD(requireEvidence, read::boolOr<false>),
    FIELD(noBonus, read::boolOr<false>),
});

#undef EDITED
#undef FIELD

}  // namespace

// Nothing is caught here: a bad value ends the read, and for an activity the enclosing reader then
// turns the whole record into a placeholder.
ActivityInstance ActivityInstance::fromJson(const ValueMap& map) {
    ActivityInstance content;
    readFields(content, map, kActivityInstanceFields);
    return content;
}

ValueMap ActivityInstance::forRequest() const { return writeFields(*this, kActivityInstanceFields); }

ActivityInstance ActivityInstance::copyWith(const Changes& changes) const {
    ActivityInstance copy = copyFields(*this, changes, kActivityInstanceFields);
    // Must follow copyFields, which does not take over the name and description texts. It gets the
    // source as well as the changes, so that an edited text can be judged against what was there
    // before.
    applyEditedNameAndDescription(copy, *this, changes);
    return copy;
}

// `name` may be empty on purpose, for a text that follows the language, so a caller that shows the
// activity needs this and not the bare member.
QString ActivityInstance::displayName() const { return displayTextOf(name, localizedName); }
QString ActivityInstance::displayDescription() const { return displayTextOf(description, localizedDescription); }

QString ActivityInstance::toString() const {
    QStringList items;
    // An unanswered item prints as null, which keeps it apart from one answered false: "(Mop,
    // null)" against "(Mop, false)".
    for (const ChecklistItem& item : checklist)
        items.append(u"("_s + item.first + u", "_s + (item.second ? boolText(*item.second) : u"null"_s) + u")"_s);
    return u"ActivityInstance{autoApproval: "_s + boolText(autoApproval) + u", checklist: ["_s + items.join(u", "_s) +
           u"], multiply: "_s + QString::number(multiply) + u", name: "_s + name + u", description: "_s +
           description + u", img: "_s + img.value_or(u"null"_s) + u", quantity: "_s + QString::number(quantity) +
           u", localizedName: "_s + localizedName + u", localizedDescription: "_s + localizedDescription +
           u", requireEvidence: "_s + boolText(requireEvidence) + u", noBonus: "_s + boolText(noBonus) + u"}"_s;
}
