/*
 * Compares one field with the operand through compareValues and turns the sign into the operator's
 * answer; a missing field fails every operator.
 */
#include "platform/firestore/comparison_filter.h"

#include "platform/firestore/value_order.h"

namespace platform::firestore {

bool ComparisonFilter::matches(const Document& document) const {
    Value scratch;
    const Value* value = fieldValue(document, scratch);
    if (!value) return false;
    // Decided before the kind check below, so a text field does match != against a number.
    if (op() == Operator::NotEqual) return !value->isNull() && compareValues(*value, operand()) != 0;
    if (typeOrder(*value) != typeOrder(operand())) return false;
    const int c = compareValues(*value, operand());
    switch (op()) {
    case Operator::Equal: return c == 0;
    case Operator::LessThan: return c < 0;
    case Operator::LessThanOrEqual: return c <= 0;
    case Operator::GreaterThan: return c > 0;
    case Operator::GreaterThanOrEqual: return c >= 0;
    default: return false;
    }
}

}  // namespace platform::firestore
