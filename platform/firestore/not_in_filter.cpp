/*
 * Compares the field with the listed values by queryEquals until one matches; an empty list
 * therefore accepts every present, non-null field.
 */
#include "platform/firestore/not_in_filter.h"

#include "platform/firestore/value_order.h"

namespace platform::firestore {

bool NotInFilter::matches(const Document& document) const {
    Value scratch;
    const Value* value = fieldValue(document, scratch);
    if (!value || value->isNull()) return false;
    for (const Value& candidate : *operand().asList())
        if (queryEquals(*value, candidate)) return false;
    return true;
}

}  // namespace platform::firestore
