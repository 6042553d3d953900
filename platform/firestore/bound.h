#pragma once

#include "platform/value/value.h"

namespace platform::firestore {

// A cursor: values for the leading orders of a query. startAt and endAt include the
// documents at the position; startAfter and endBefore exclude them.
struct Bound {
    ValueList position;
    bool inclusive = true;
};

}  // namespace platform::firestore
