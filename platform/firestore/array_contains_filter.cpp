/*
 * Matches a document when one element of its list field equals the whole operand; a missing field
 * or one that is not a list never matches.
 */
#include "platform/firestore/array_contains_filter.h"

#include "platform/firestore/value_order.h"

namespace platform::firestore {

bool ArrayContainsFilter::matches(const Document& document) const {
    Value scratch;
    const Value* value = fieldValue(document, scratch);
    const ValueList* list = value ? value->asList() : nullptr;
    if (!list) return false;
    for (const Value& element : *list)
        if (queryEquals(element, operand())) return true;
    return false;
}

}  // namespace platform::firestore
