#pragma once

#include "platform/firestore/field_path.h"

namespace platform::firestore {

enum class Direction { Ascending, Descending };

// One order of a query: a field (or the document id) and its direction.
struct OrderBy {
    FieldPath field;
    Direction direction = Direction::Ascending;

    friend bool operator==(const OrderBy&, const OrderBy&) = default;
};

}  // namespace platform::firestore
