#pragma once

#include "platform/value/value.h"

namespace platform::firestore {

// The rank of a value's kind in the store's ordering across kinds:
// null < bool < number < timestamp < text < bytes < reference < geo point < list < map.
// Integers and doubles share one rank and compare as numbers.
int typeOrder(const Value& value);

// Total order over stored values: negative, zero or positive. NaN sorts before every
// other number and equals itself; -0.0 equals 0.0; text compares by code point (the
// order of its UTF-8 bytes); references compare segment by segment.
int compareValues(const Value& a, const Value& b);

// Code-point order of two texts (UTF-16 code-unit order differs for surrogates).
int compareText(QStringView a, QStringView b);

// Segment-by-segment order of two slash-separated paths.
int comparePaths(QStringView a, QStringView b);

// Equality as queries see it: same kind rank and ordering equal (3 == 3.0, NaN == NaN).
inline bool queryEquals(const Value& a, const Value& b) { return compareValues(a, b) == 0; }

}  // namespace platform::firestore
