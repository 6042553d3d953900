#pragma once

#include "app/enum/enum_support.h"

// The application's online state; unknown until first known.
enum class NetworkStatusEnum { active, inactive, unknown };

template <>
struct EnumNames<NetworkStatusEnum> {
    static constexpr std::u16string_view typeName = u"NetworkStatusEnum";
    static constexpr std::array<std::u16string_view, 3> names{u"active", u"inactive", u"unknown"};
};
inline QString toString(NetworkStatusEnum v) { return enumToString(v); }
