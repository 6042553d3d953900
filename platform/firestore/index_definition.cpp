/*
 * Builds the text names that index entries are stored under and turns JSON index declarations into
 * definitions. A name joins escaped field paths behind a mark for its kind: = for a field's
 * values, [ for a list's elements, # for a definition. Parsing returns at the first invalid entry,
 * so a caller gets either every definition or an error, never a partial list. Definitions from
 * "indexes" come first, followed by the one-field definitions from "fieldOverrides".
 */
#include "platform/firestore/index_definition.h"

#include "platform/firestore/firestore_error.h"
#include "platform/value/value_json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform::firestore {

// Dot, backslash, comma and bar are escaped because index names use them as separators or as the
// escape itself. The segments "a.b" and "c" become a\.b.c, which FieldIndex::fromName can split
// back into the same two segments.
QString indexFieldName(const FieldPath& field) {
    QString name;
    for (const QString& segment : field.segments()) {
        if (!name.isEmpty()) name += u'.';
        for (QChar c : segment) {
            if (c == u'.' || c == u'\\' || c == u',' || c == u'|') name += u'\\';
            name += c;
        }
    }
    return name;
}

QString valueIndexName(const FieldPath& field) { return u'=' + indexFieldName(field); }
QString arrayIndexName(const FieldPath& field) { return u'[' + indexFieldName(field); }

// For the collection id sessions with deviceId ascending and createdAt descending, this gives
// #sessions|deviceId:a,createdAt:d. Entries are stored under this text, so a change to its form
// would no longer match entries written before.
QString IndexDefinition::name() const {
    QString name = u'#' + collectionGroup + u'|';
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) name += u',';
        name += indexFieldName(fields[i].field);
        // An empty `contains` equals no position, so a definition without a list field gets only
        // :a and :d.
        if (contains == i)
            name += u":c"_s;
        else
            name += fields[i].direction == Direction::Ascending ? u":a"_s : u":d"_s;
    }
    return name;
}

Expected<std::vector<IndexDefinition>> parseIndexDefinitions(QByteArrayView json) {
    auto invalid = [](const QString& why) {
        return makeError(codes::kInvalidArgument, u"Invalid index definitions: %1."_s.arg(why));
    };
    auto parsed = parseJson(json);
    if (!parsed) return invalid(parsed.error().message);
    const Value* list = parsed->find(u"indexes");
    // Required even when only field overrides are declared; an empty list is accepted.
    if (!list || !list->isList()) return invalid(u"no \"indexes\" list"_s);
    std::vector<IndexDefinition> definitions;
    for (const Value& entry : *list->asList()) {
        IndexDefinition definition;
        const Value* group = entry.find(u"collectionGroup");
        if (!group || !group->isText() || group->asText()->isEmpty() || group->asText()->contains(u'/'))
            return invalid(u"an index without a collection id"_s);
        definition.collectionGroup = *group->asText();
        // A missing scope is accepted and treated as collection scope.
        if (const Value* scope = entry.find(u"queryScope");
            scope && (!scope->isText() || *scope->asText() != u"COLLECTION"))
            return invalid(u"only collection scope is served"_s);
        const Value* fields = entry.find(u"fields");
        if (!fields || !fields->isList() || fields->asList()->size() < 2)
            return invalid(u"an index of %1 needs two fields or more"_s.arg(definition.collectionGroup));
        for (const Value& field : *fields->asList()) {
            const Value* path = field.find(u"fieldPath");
            const Value* order = field.find(u"order");
            const Value* arrayConfig = field.find(u"arrayConfig");
            // The two negations are equal when both keys are present or both are absent, so
            // exactly one of "order" and "arrayConfig" must be given.
            if (!path || !path->isText() || (!order == !arrayConfig) || (order && !order->isText()))
                return invalid(u"a field of an index of %1 lacks a path or an order"_s.arg(definition.collectionGroup));
            FieldPath fieldPath(*path->asText());
            if (!fieldPath.validate() || fieldPath.isDocumentId() || fieldPath.segments().size() > kMaxIndexedDepth)
                return invalid(u"the field \"%1\" cannot be indexed"_s.arg(*path->asText()));
            if (arrayConfig) {
                // The element is matched, never ordered: it leads, as an equality does.
                if (!arrayConfig->isText() || *arrayConfig->asText() != u"CONTAINS")
                    return invalid(u"the array config of \"%1\" is not CONTAINS"_s.arg(*path->asText()));
                if (definition.contains)
                    return invalid(u"an index of %1 has two array fields"_s.arg(definition.collectionGroup));
                // Taken before the push, the size is the position the field is about to get: 1
                // when one field precedes it. The direction stored with it is not written to the
                // name, but indexEntries encodes the elements by it.
                definition.contains = definition.fields.size();
                definition.fields.push_back({fieldPath, Direction::Ascending});
                continue;
            }
            const QString& direction = *order->asText();
            if (direction != u"ASCENDING" && direction != u"DESCENDING")
                return invalid(u"the order of \"%1\" is neither ASCENDING nor DESCENDING"_s.arg(*path->asText()));
            definition.fields.push_back(
                {fieldPath, direction == u"ASCENDING" ? Direction::Ascending : Direction::Descending});
        }
        definitions.push_back(std::move(definition));
    }
    // The fields whose automatic index is kept from the start, not made at a first query.
    const Value* overrides = parsed->find(u"fieldOverrides");
    if (overrides && !overrides->isList()) return invalid(u"\"fieldOverrides\" is not a list"_s);
    // Without overrides the loop runs over an empty list. The conditional yields a list by value,
    // which the range-for keeps alive until the loop ends.
    for (const Value& entry : overrides ? *overrides->asList() : ValueList{}) {
        const Value* group = entry.find(u"collectionGroup");
        const Value* path = entry.find(u"fieldPath");
        const Value* indexes = entry.find(u"indexes");
        if (!group || !group->isText() || group->asText()->isEmpty() || group->asText()->contains(u'/') || !path ||
            !path->isText() || !indexes || !indexes->isList())
            return invalid(u"a field override lacks its collection id, path or indexes"_s);
        FieldPath fieldPath(*path->asText());
        if (!fieldPath.validate() || fieldPath.isDocumentId() || fieldPath.segments().size() > kMaxIndexedDepth)
            return invalid(u"the field \"%1\" cannot be indexed"_s.arg(*path->asText()));
        for (const Value& index : *indexes->asList()) {
            if (const Value* scope = index.find(u"queryScope");
                scope && (!scope->isText() || *scope->asText() != u"COLLECTION"))
                return invalid(u"only collection scope is served"_s);
            const Value* order = index.find(u"order");
            const Value* arrayConfig = index.find(u"arrayConfig");
            const bool ordered = order && order->isText() &&
                                 (*order->asText() == u"ASCENDING" || *order->asText() == u"DESCENDING");
            const bool contains = arrayConfig && arrayConfig->isText() && *arrayConfig->asText() == u"CONTAINS";
            // Equal flags mean that neither form was recognised or that both were given; either
            // way the entry does not say which single index it declares.
            if (ordered == contains)
                return invalid(u"an index of the field \"%1\" needs an order or CONTAINS"_s.arg(*path->asText()));
            // One field's index serves both orders.
            IndexDefinition definition{*group->asText(), {{fieldPath, Direction::Ascending}}, std::nullopt};
            // Position 0 is the only field. Setting it makes this definition differ from the one
            // for the field's plain values, so a field may declare both.
            if (contains) definition.contains = 0;
            // ASCENDING and DESCENDING on one field produce equal definitions, so the second is
            // dropped here.
            if (std::find(definitions.begin(), definitions.end(), definition) == definitions.end())
                definitions.push_back(std::move(definition));
        }
    }
    return definitions;
}

}  // namespace platform::firestore
