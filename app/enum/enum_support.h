#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

// Names of the values of a closed set, in declaration order. Each enum specialises
// EnumNames with its type name and the value names exactly as written.
template <typename E>
struct EnumNames;

template <typename E>
constexpr std::size_t enumCount() {
    return EnumNames<E>::names.size();
}

// Every value in declaration order.
template <typename E>
constexpr std::array<E, enumCount<E>()> enumValues() {
    std::array<E, enumCount<E>()> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
    return values;
}

template <typename E>
QString enumName(E value) {
    const auto index = std::size_t(std::underlying_type_t<E>(value));
    if (index >= enumCount<E>()) return {};
    const std::u16string_view name = EnumNames<E>::names[index];
    return QString::fromUtf16(name.data(), qsizetype(name.size()));
}

// The text form for logs: the enum's name, ".", the value's name (UserType.CHILD).
template <typename E>
QString enumToString(E value) {
    const std::u16string_view type = EnumNames<E>::typeName;
    return QString::fromUtf16(type.data(), qsizetype(type.size())) + u'.' + enumName(value);
}

// The first value (in declaration order) whose form, as `form` gives it, matches
// the text; none when none does.
template <typename E, typename Form>
std::optional<E> parseEnumBy(QStringView text, Form form, Qt::CaseSensitivity cs = Qt::CaseInsensitive) {
    for (E value : enumValues<E>())
        if (QStringView(form(value)).compare(text, cs) == 0) return value;
    return std::nullopt;
}

template <typename E>
std::optional<E> parseEnumByName(QStringView text, Qt::CaseSensitivity cs = Qt::CaseInsensitive) {
    return parseEnumBy<E>(text, [](E v) { return enumName(v); }, cs);
}
