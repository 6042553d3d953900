#pragma once

#include "platform/firestore/filter.h"

namespace platform::firestore {

// `array-contains-any`: the field is a list holding at least one of the listed values.
class ArrayContainsAnyFilter : public Filter {
public:
    ArrayContainsAnyFilter(FieldPath field, Value values)
        : Filter(std::move(field), Operator::ArrayContainsAny, std::move(values)) {}
    bool matches(const Document& document) const override;
};

}  // namespace platform::firestore
