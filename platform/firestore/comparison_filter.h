#pragma once

#include "platform/firestore/filter.h"

namespace platform::firestore {

// ==, !=, <, <=, >, >=. Ordering comparisons and == match values of the operand's
// kind rank only (a number never matches a text); `== null` matches an explicit null,
// not a missing field; != matches every present, non-null value that differs.
class ComparisonFilter : public Filter {
public:
    using Filter::Filter;
    bool matches(const Document& document) const override;
};

}  // namespace platform::firestore
