#pragma once

#include "platform/firestore/filter.h"

namespace platform::firestore {

// `in`: the field equals one of the listed values.
class InFilter : public Filter {
public:
    InFilter(FieldPath field, Value values) : Filter(std::move(field), Operator::In, std::move(values)) {}
    bool matches(const Document& document) const override;
};

}  // namespace platform::firestore
