/*
 * Turns a value into text through one branch chosen at compile time from its type. Optionals and
 * lists call textForm again on what they hold, so nested types work as long as the innermost one
 * has a form. Strings come out without quotes, so an absent optional and one holding the text
 * "null" print alike.
 */
#pragma once

#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <type_traits>
#include <vector>

// The text form of a value as logs and `toString()`s print it: absent is "null",
// numbers and flags as the dynamic value writes them (3, 3.0, true), records and
// enums by their own `toString`.
template <typename T>
QString textForm(const T& value);

namespace text_form_detail {
template <typename T>
concept HasToStringMember = requires(const T& v) {
    { v.toString() } -> std::convertible_to<QString>;
};
// Argument-dependent lookup finds a toString declared in the type's own namespace, even one
// declared after this header.
template <typename T>
concept HasToStringFree = requires(const T& v) {
    { toString(v) } -> std::convertible_to<QString>;
};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsVector<QList<T>> : std::true_type {};
}  // namespace text_form_detail

template <typename T>
QString textForm(const T& value) {
    using namespace text_form_detail;
    if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        return QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, bool>) {
        // Tested ahead of the integral branch, because bool is integral too and would print as 1
        // or 0.
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_enum_v<T> && HasToStringFree<T>) {
        return toString(value);
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return platform::doubleToString(double(value));
    } else if constexpr (std::is_same_v<T, platform::Timestamp>) {
        return platform::Value(value).toString();
    } else if constexpr (IsOptional<T>::value) {
        return value ? textForm(*value) : QStringLiteral("null");
    } else if constexpr (IsVector<T>::value) {
        // A vector of 1 and 2 gives "[1, 2]", an empty one "[]".
        QStringList parts;
        for (const auto& item : value) parts.append(textForm(item));
        return u'[' + parts.join(u", ") + u']';
    } else if constexpr (HasToStringMember<T>) {
        return value.toString();
    } else if constexpr (HasToStringFree<T>) {
        return toString(value);
    } else {
        // The condition depends on T, so it fires only when an unsupported type reaches this
        // branch.
        static_assert(sizeof(T) == 0, "no text form for this type");
    }
}
