#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

// Names of the values of a closed set, in declaration order: the type name and the
// value names exactly as written. Declare an enum with KESTROVA_ENUM (below), which
// writes this table from the declaration itself.
template <typename E>
struct EnumNames;

namespace enum_names {

constexpr bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

constexpr std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// How many names a comma-separated list holds; a trailing comma adds none.
constexpr std::size_t count(std::u16string_view list) {
    std::size_t names = 0;
    while (!trimmed(list).empty()) {
        ++names;
        const auto comma = list.find(u',');
        if (comma == std::u16string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return names;
}

// The names of a comma-separated list. A value given a number of its own ("A = 3")
// would break the table's order, so it does not compile.
template <std::size_t N>
constexpr std::array<std::u16string_view, N> split(std::u16string_view list) {
    std::array<std::u16string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto comma = list.find(u',');
        names[i] = trimmed(list.substr(0, comma));
        if (names[i].empty() || names[i].find(u'=') != std::u16string_view::npos)
            throw "an enum declared with KESTROVA_ENUM lists plain names";
        list.remove_prefix(comma == std::u16string_view::npos ? list.size() : comma + 1);
    }
    return names;
}

}  // namespace enum_names

// Declares `enum class Name { values… }`, its names table and `toString` (the text
// form for logs) from one list, so a name is written once:
//     KESTROVA_ENUM(UserType, CHILD, TRUSTED_CHILD, ACCOUNT_MANAGER)
// KESTROVA_ENUM_TYPE_NAME does the same where the text form's type name differs.
#define KESTROVA_ENUM_TYPE_NAME(Name, TypeName, ...)                                                                \
    enum class Name { __VA_ARGS__ };                                                                                \
    template <>                                                                                                     \
    struct EnumNames<Name> {                                                                                        \
        static constexpr std::u16string_view typeName = TypeName;                                                   \
        static constexpr auto names = enum_names::split<enum_names::count(u"" #__VA_ARGS__)>(u"" #__VA_ARGS__);    \
    };                                                                                                              \
    inline QString toString(Name v) { return enumToString(v); }
#define KESTROVA_ENUM(Name, ...) KESTROVA_ENUM_TYPE_NAME(Name, u"" #Name, __VA_ARGS__)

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
