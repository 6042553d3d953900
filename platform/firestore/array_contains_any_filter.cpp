/*
 * Matches a document when any element of its list field equals any operand value; a missing or
 * non-list field never matches, nor does an empty operand list.
 */
#include "platform/firestore/array_contains_any_filter.h"

#include "platform/firestore/value_order.h"

namespace platform::firestore {

bool ArrayContainsAnyFilter::matches(const Document& document) const {
    Value scratch;
    const Value* value = fieldValue(document, scratch);
    const ValueList* list = value ? value->asList() : nullptr;
    if (!list) return false;
    for (const Value& element : *list)
        for (const Value& candidate : *operand().asList())
            if (queryEquals(element, candidate)) return true;
    return false;
}

}  // namespace platform::firestore
