#pragma once

#include "app/enum/enum_support.h"

// Parent screens (DEFAULT_STYLE) or child screens (CHILD_STYLE).
enum class AppStyleEnum { DEFAULT_STYLE, CHILD_STYLE };

template <>
struct EnumNames<AppStyleEnum> {
    static constexpr std::u16string_view typeName = u"AppStyleEnum";
    static constexpr std::array<std::u16string_view, 2> names{u"DEFAULT_STYLE", u"CHILD_STYLE"};
};
inline QString toString(AppStyleEnum v) { return enumToString(v); }
