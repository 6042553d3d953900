/*
 * Compares a document's field with each listed candidate until one is equal; a missing field or an
 * empty list matches nothing.
 */
#include "platform/firestore/in_filter.h"

#include "platform/firestore/value_order.h"

namespace platform::firestore {

bool InFilter::matches(const Document& document) const {
    Value scratch;
    const Value* value = fieldValue(document, scratch);
    if (!value) return false;
    for (const Value& candidate : *operand().asList())
        if (queryEquals(*value, candidate)) return true;
    return false;
}

}  // namespace platform::firestore
