#pragma once

#include "platform/firestore/filter.h"

namespace platform::firestore {

// `array-contains`: the field is a list holding the operand.
class ArrayContainsFilter : public Filter {
public:
    ArrayContainsFilter(FieldPath field, Value operand)
        : Filter(std::move(field), Operator::ArrayContains, std::move(operand)) {}
    bool matches(const Document& document) const override;
};

}  // namespace platform::firestore
