#pragma once

#include <algorithm>

// Whether two lists hold the same elements, order disregarded (a quiz question's
// correct answers against the given ones). The callers' lists are left as they were,
// and elements are compared one by one, so ("ab", "c") and ("a", "bc") differ.
template <typename List>
bool arraysAreEqual(List a, List b) {
    if (a.size() != b.size()) return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return std::equal(a.begin(), a.end(), b.begin());
}
