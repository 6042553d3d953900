/*
 * Holds two or three values as plain records with equality, hashing, a text form and copying with
 * changes. Only the pair converts to and from a map, which it does through the ValueCodec of each
 * field type. Template members are compiled when used, so a field type needs a codec, a hash or a
 * text form only where that operation is called.
 */
#pragma once

#include "app/utils/text_form.h"
#include "app/utils/value_codec.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QHashFunctions>

#include <optional>

// A pair of values with value equality; the one holder that has a map form.
template <typename A, typename B>
struct Tuple {
    A first{};
    B second{};

    Tuple() = default;
    Tuple(A first, B second) : first(std::move(first)), second(std::move(second)) {}

    friend bool operator==(const Tuple&, const Tuple&) = default;

    // Reads "first" and "second", each checked against its declared type.
    static platform::Expected<Tuple> fromJson(const platform::ValueMap& map) {
        // The first field is checked before the second, so when both are wrong the error names
        // "first" alone.
        auto a = ValueCodec<A>::read(map.value(u"first"));
        if (!a) return platform::Error{QStringLiteral("TypeError"), ValueCodec<A>::mismatch(map.value(u"first"), u"first")};
        auto b = ValueCodec<B>::read(map.value(u"second"));
        if (!b) return platform::Error{QStringLiteral("TypeError"), ValueCodec<B>::mismatch(map.value(u"second"), u"second")};
        return Tuple(std::move(*a), std::move(*b));
    }

    platform::ValueMap forRequest() const {
        return {{QStringLiteral("first"), ValueCodec<A>::write(first)}, {QStringLiteral("second"), ValueCodec<B>::write(second)}};
    }

    // An empty member means that the old value stays. When A is itself optional, clearing the
    // field takes an outer optional that holds an empty A, since a plain std::nullopt empties the
    // outer one.
    struct Changes {
        std::optional<A> first;
        std::optional<B> second;
    };
    // The pair {1, 2} with first set to 5 gives {5, 2}; this object keeps its own values.
    Tuple copyWith(Changes changes) const {
        return Tuple(changes.first ? std::move(*changes.first) : first, changes.second ? std::move(*changes.second) : second);
    }

    QString toString() const { return u"Tuple{first: " + textForm(first) + u", second: " + textForm(second) + u'}'; }
};

// Covers the same fields as operator==, so equal pairs hash alike as long as their fields do.
template <typename A, typename B>
size_t qHash(const Tuple<A, B>& t, size_t seed = 0) noexcept {
    return qHashMulti(seed, t.first, t.second);
}

template <typename A, typename B, typename C>
struct Tuple3 {
    A first{};
    B second{};
    C third{};

    Tuple3() = default;
    Tuple3(A first, B second, C third) : first(std::move(first)), second(std::move(second)), third(std::move(third)) {}

    friend bool operator==(const Tuple3&, const Tuple3&) = default;

    struct Changes {
        std::optional<A> first;
        std::optional<B> second;
        std::optional<C> third;
    };
    // The changes arrive by value, so their members can be moved out without touching the caller's
    // copy.
    Tuple3 copyWith(Changes changes) const {
        return Tuple3(changes.first ? std::move(*changes.first) : first, changes.second ? std::move(*changes.second) : second,
                      changes.third ? std::move(*changes.third) : third);
    }

    QString toString() const {
        return u"Tuple3{first: " + textForm(first) + u", second: " + textForm(second) + u", third: " + textForm(third) + u'}';
    }
};

template <typename A, typename B, typename C>
size_t qHash(const Tuple3<A, B, C>& t, size_t seed = 0) noexcept {
    return qHashMulti(seed, t.first, t.second, t.third);
}
