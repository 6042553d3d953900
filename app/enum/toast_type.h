#pragma once

#include "app/enum/enum_support.h"

// Picks a toast's colour and default duration.
enum class ToastType { INFO, SUCCESS, WARNING, ERROR };

template <>
struct EnumNames<ToastType> {
    static constexpr std::u16string_view typeName = u"ToastType";
    static constexpr std::array<std::u16string_view, 4> names{u"INFO", u"SUCCESS", u"WARNING", u"ERROR"};
};
inline QString toString(ToastType v) { return enumToString(v); }
