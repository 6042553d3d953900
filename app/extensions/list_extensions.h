#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace ListExtension {

// The element at index, or none when the index is outside the list.
template <typename List>
auto getOrNull(const List& list, qsizetype index) -> std::optional<std::decay_t<decltype(*std::begin(list))>> {
    if (index < 0 || index >= qsizetype(std::size(list))) return std::nullopt;
    return *(std::begin(list) + index);
}

// The function's results for (index, element), called once per element in order.
template <typename List, typename F>
auto mapIndex(const List& list, F&& f) {
    using R = std::decay_t<decltype(f(qsizetype(0), *std::begin(list)))>;
    std::vector<R> result;
    result.reserve(std::size(list));
    qsizetype index = 0;
    for (const auto& element : list) result.push_back(f(index++, element));
    return result;
}

// Rows of exactly n slots; the slots after the last element are empty.
template <typename List>
auto toMatrix(const List& list, qsizetype n) {
    using T = std::decay_t<decltype(*std::begin(list))>;
    if (n < 1) throw std::invalid_argument("toMatrix needs a row length of 1 or more");
    std::vector<std::vector<std::optional<T>>> rows;
    qsizetype index = 0;
    for (const auto& element : list) {
        if (index % n == 0) rows.emplace_back(size_t(n));
        rows.back()[size_t(index % n)] = element;
        ++index;
    }
    return rows;
}

// A new list with the separator between each two neighbours.
template <typename List, typename T>
auto smartJoin(const List& list, const T& separator) {
    using E = std::decay_t<decltype(*std::begin(list))>;
    std::vector<E> result;
    bool first = true;
    for (const auto& element : list) {
        if (!first) result.push_back(separator);
        result.push_back(element);
        first = false;
    }
    return result;
}

}  // namespace ListExtension
