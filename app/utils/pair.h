/*
 * A plain value type for two values, copied with changes rather than edited in place.
 */
#pragma once

#include "app/utils/text_form.h"

#include <optional>

// Two values named first and last (button styles, table sort settings, cells).
template <typename A, typename B>
struct Pair {
    A first{};
    B last{};

    Pair() = default;
    Pair(A first, B last) : first(std::move(first)), last(std::move(last)) {}

    // An absent member keeps the pair's own value, so a copy cannot be told to clear one.
    struct Changes {
        std::optional<A> first;
        std::optional<B> last;
    };
    Pair copyWith(Changes changes) const {
        return Pair(changes.first ? std::move(*changes.first) : first, changes.last ? std::move(*changes.last) : last);
    }

    // Needs a `textForm` for both types, but only where it is called.
    QString toString() const { return u"Pair{first: " + textForm(first) + u", last: " + textForm(last) + u'}'; }
};
