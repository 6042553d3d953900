#pragma once

#include "platform/firestore/filter.h"

namespace platform::firestore {

// `not-in`: the field is present, not null, and equal to none of the listed values.
class NotInFilter : public Filter {
public:
    NotInFilter(FieldPath field, Value values) : Filter(std::move(field), Operator::NotIn, std::move(values)) {}
    bool matches(const Document& document) const override;
};

}  // namespace platform::firestore
